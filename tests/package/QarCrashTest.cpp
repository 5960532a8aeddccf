// Crash at every write point: a sequence of edits and commits is run again
// and again, the process "dies" at write, resize, sync or rename number k,
// and the writes since the last sync are kept, lost, or lost all but the
// latest (a disk that reordered them). The package must then open and hold
// exactly the last committed content or the content of the commit under way,
// every file byte for byte, and stay writable.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QarSupport.h"
#include "testing/TempDir.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"

namespace {

using qartest::Content;
using LostWrites = qar::fault::LostWrites;

struct Op {
    enum Kind { Add, AddCompressed, Delete, DeleteDirectory, Commit } kind;
    std::string path;
    size_t size = 0;
};

std::string Bytes(size_t index, size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + index * 17 + (i >> 7)) & 0xFF);
    return s;
}

const std::vector<Op>& Scenario() {
    static const std::vector<Op> ops = {
        {Op::Add, "a\\one", 300},       {Op::Add, "a\\two", 100},      {Op::Add, "b", 1000},
        {Op::Commit, "", 0},
        {Op::Delete, "a\\one", 0},      {Op::Add, "c", 500},           {Op::Add, "a\\two", 700},
        {Op::Commit, "", 0},
        {Op::DeleteDirectory, "a", 0},  {Op::AddCompressed, "d\\e", 2000}, {Op::Add, "f", 0},
        {Op::Add, "b", 200},
        {Op::Commit, "", 0},
        {Op::Add, "g", 300},            {Op::Delete, "b", 0},          {Op::Add, "h\\i", 900},
        {Op::Commit, "", 0},
    };
    return ops;
}

// The expected content after each operation (index i: after op i; the last
// entry of the vector is the state before any operation).
std::vector<Content> Expected() {
    std::vector<Content> states;
    Content model;
    const auto& ops = Scenario();
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        switch (op.kind) {
            case Op::Add: model[op.path] = Bytes(i, op.size); break;
            case Op::AddCompressed: model[op.path] = Bytes(i, op.size); break;
            case Op::Delete: model.erase(op.path); break;
            case Op::DeleteDirectory:
                for (auto it = model.begin(); it != model.end();)
                    it = it->first.rfind(op.path + "\\", 0) == 0 ? model.erase(it) : std::next(it);
                break;
            case Op::Commit: break;
        }
        states.push_back(model);
    }
    return states;
}

// Unpacks compressed entries so that contents compare with the model.
Content Readable(CQar& q) {
    Content c = qartest::Snapshot(q);
    for (auto& [path, bytes] : c) {
        QarLink* link = q.FindFile(path.c_str());
        if (!link || !(link->info->flags & QAR_COMPRESSED)) continue;
        uint64_t total = 0;
        std::vector<uint8_t> out;
        if (qar::WalkChunks(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), total, &out))
            bytes.assign(out.begin(), out.end());
        else
            bytes = "<bad chunks>";
    }
    return c;
}

struct RunResult {
    int lastCommit = -1;  // index of the last commit that returned true
    int stoppedAt = -1;   // index of the operation during which the crash came
};

RunResult RunScenario(CQar& q) {
    RunResult r;
    const auto& ops = Scenario();
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        std::string data = Bytes(i, op.size);
        bool ok = true;
        switch (op.kind) {
            case Op::Add: ok = q.WriteFile(op.path.c_str(), data.data(), static_cast<uint32_t>(data.size()), false, false); break;
            case Op::AddCompressed: ok = q.WriteFile(op.path.c_str(), data.data(), static_cast<uint32_t>(data.size()), true, false); break;
            case Op::Delete: ok = q.DeleteFileEntry(op.path.c_str()); break;
            case Op::DeleteDirectory: ok = q.DeleteDirectory(op.path.c_str()); break;
            case Op::Commit:
                ok = q.Commit();
                if (ok) r.lastCommit = static_cast<int>(i);
                break;
        }
        if (qar::fault::Crashed()) {
            r.stoppedAt = static_cast<int>(i);
            return r;
        }
        EXPECT_TRUE(ok) << "operation " << i << " failed without a crash";
    }
    return r;
}

class QarCrashTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        qar::fault::Reset();
        qar::fault::SkipSyncs(true);
        path = dir / "crash.qar";
        CQar q;
        ASSERT_TRUE(q.Create(path.c_str(), 1024, false));
        q.Close();
        initial = dir.Read("crash.qar");
    }
    void TearDown() override { qar::fault::Reset(); }

    std::unique_ptr<CQar> OpenWriter() {
        auto q = std::make_unique<CQar>();
        q->SetGrowSize(2048);
        q->SetAutoCommit(GetParam());
        EXPECT_TRUE(q->Open(path.c_str(), 0, QAR_OPEN_WRITE));
        return q;
    }

    TempDir dir;
    std::string path;
    std::string initial;
};

TEST_P(QarCrashTest, EveryWritePointLeavesACommittedState) {
    const bool autoCommit = GetParam();
    const std::vector<Content> states = Expected();
    const Content empty;
    auto state = [&](int index) -> const Content& { return index < 0 ? empty : states[static_cast<size_t>(index)]; };

    // A clean run counts the write points.
    dir.Write("crash.qar", initial);
    qar::fault::Reset();
    qar::fault::SkipSyncs(true);
    {
        auto q = OpenWriter();
        RunResult clean = RunScenario(*q);
        EXPECT_EQ(clean.stoppedAt, -1);
        q->Close();
    }
    const uint64_t points = qar::fault::Operations();
    ASSERT_GT(points, 20u);
    {
        CQar r;
        ASSERT_TRUE(r.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
        EXPECT_EQ(Readable(r), states.back());
    }

    for (LostWrites model : {LostWrites::None, LostWrites::All, LostWrites::AllButLast}) {
        for (uint64_t k = 1; k <= points; ++k) {
            dir.Write("crash.qar", initial);
            qar::fault::Reset();
            qar::fault::SkipSyncs(true);
            qar::fault::SetJournal(true);
            qar::fault::CrashAt(k);
            RunResult run;
            {
                auto q = OpenWriter();
                run = RunScenario(*q);
                qar::fault::LoseUnsynced(model);
                // The object goes as the process would: its writes no longer land.
            }
            qar::fault::Reset();
            qar::fault::SkipSyncs(true);
            SCOPED_TRACE("crash at write point " + std::to_string(k) + ", model " +
                         std::to_string(static_cast<int>(model)) + ", stopped in operation " +
                         std::to_string(run.stoppedAt));
            std::vector<const Content*> allowed{&state(run.lastCommit)};
            if (run.stoppedAt >= 0) {
                if (autoCommit)
                    for (int i = run.lastCommit + 1; i < run.stoppedAt; ++i) allowed.push_back(&state(i));
                if (Scenario()[static_cast<size_t>(run.stoppedAt)].kind == Op::Commit || autoCommit)
                    allowed.push_back(&state(run.stoppedAt - 1));
            }
            CQar r;
            ASSERT_TRUE(r.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
            Content found = Readable(r);
            bool matches = false;
            for (const Content* c : allowed) matches = matches || found == *c;
            EXPECT_TRUE(matches) << "found " << found.size() << " files";
            r.Close();
            // Still a sound package: it opens for writing (runs checked
            // against files) and takes a new file without harm to the rest.
            CQar w;
            ASSERT_TRUE(w.Open(path.c_str(), 0, QAR_OPEN_WRITE));
            ASSERT_TRUE(w.WriteFile("post", "after", 5, false, false));
            ASSERT_TRUE(w.Commit());
            w.Close();
            ASSERT_TRUE(r.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
            Content after = Readable(r);
            EXPECT_EQ(after["post"], "after");
            after.erase("post");
            EXPECT_EQ(after, found);
            if (HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AutoCommit, QarCrashTest, ::testing::Bool());

}  // namespace

