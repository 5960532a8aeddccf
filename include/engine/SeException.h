// The exception type into which a host translates processor faults. The
// engine never throws it; it only catches it and passes a pointer to the
// host's ReportException.
#pragma once

class CSeException {
public:
    explicit CSeException(unsigned int code = 0) : m_code(code) {}
    virtual ~CSeException() {}

    unsigned int GetCode() const { return m_code; }

private:
    unsigned int m_code;
};
