// DataStream: the state and the operations shared by the engine's streams
// (name, size, line buffer, ReadLineString, GetName, GetSize).
#pragma once

#include <string>

#include "engine/DataStreamInterface.h"

class DataStream : public DataStreamInterface {
public:
    DataStream() = default;
    explicit DataStream(std::string name) : m_name(std::move(name)) {}
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    const char* ReadLineString(bool trim = true) override;
    const char* GetName() override { return m_name.c_str(); }
    unsigned GetSize() override { return m_size; }

protected:
    static constexpr unsigned kLineBufferSize = 256;

    std::string m_name;
    unsigned m_size = 0;
    char m_lineBuffer[kLineBufferSize] = {};
};
