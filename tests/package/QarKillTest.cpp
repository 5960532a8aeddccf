// Real process kills: a child process keeps editing a package (adds,
// replacements, deletions, compressed and stored, auto-commit on and off,
// explicit commits) and reports each finished operation through a pipe;
// the parent kills it with SIGKILL at a random moment, then opens the
// package and finds exactly the content of the last commit or of the commit
// under way. The next child carries on with the same file.
//
// QAR_KILL_TEST_KILLS sets the number of kills (default kDefaultKills); a
// long run: QAR_KILL_TEST_KILLS=1000 ctest -R QarKillTest.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QarSupport.h"
#include "package/Qar.h"
#include "package/QarFile.h"
#include "package/QarFormat.h"
#include "testing/TempDir.h"

namespace {

using qartest::Content;

constexpr int kDefaultKills = 40;
constexpr size_t kOperationsPerChild = 400;

struct Op {
    enum Kind { Write, WriteCompressed, Delete, DeleteDirectory, Commit, AutoCommitOn, AutoCommitOff } kind;
    std::string path;
    uint32_t size = 0;
    uint32_t seed = 0;
};

std::string Bytes(uint32_t seed, uint32_t size) {
    std::string s(size, '\0');
    for (uint32_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return s;
}

// One child's operations, the same in parent and child for one seed.
std::vector<Op> Operations(uint32_t seed) {
    static const char* const kPaths[] = {"a\\one", "a\\two", "a\\b\\three", "c\\four", "five", "six.tex"};
    std::mt19937 random(seed);
    std::vector<Op> ops;
    for (size_t i = 0; i < kOperationsPerChild; ++i) {
        Op op;
        const uint32_t roll = random() % 100;
        op.path = kPaths[random() % std::size(kPaths)];
        op.seed = random();
        op.size = random() % 4 == 0 ? random() % 40000 : random() % 600;
        if (roll < 35) op.kind = Op::Write;
        else if (roll < 55) op.kind = Op::WriteCompressed;
        else if (roll < 70) op.kind = Op::Delete;
        else if (roll < 74) op.kind = Op::DeleteDirectory, op.path = random() % 2 ? "a" : "c";
        else if (roll < 92) op.kind = Op::Commit;
        else op.kind = roll < 96 ? Op::AutoCommitOn : Op::AutoCommitOff;
        ops.push_back(op);
    }
    return ops;
}

void Apply(const Op& op, Content& model) {
    switch (op.kind) {
        case Op::Write:
        case Op::WriteCompressed: model[op.path] = Bytes(op.seed, op.size); break;
        case Op::Delete: model.erase(op.path); break;
        case Op::DeleteDirectory:
            for (auto it = model.begin(); it != model.end();)
                it = it->first.rfind(op.path + "\\", 0) == 0 ? model.erase(it) : std::next(it);
            break;
        default: break;
    }
}

// The child: runs the operations and writes the index of each finished one
// (4 bytes) to the pipe. Exit status 3 when an operation fails.
[[noreturn]] void Child(const std::string& path, uint32_t seed, bool autoCommit, int out) {
    qar::fault::SkipSyncs(true);  // a killed process loses nothing the kernel has taken
    CQar q;
    if (!q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_WRITE)) _exit(2);
    q.SetGrowSize(4096);  // grow often, so growth (and its commit) is killed too
    q.SetAutoCommit(autoCommit);
    const std::vector<Op> ops = Operations(seed);
    for (uint32_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        const std::string data = Bytes(op.seed, op.size);
        bool ok = true;
        switch (op.kind) {
            case Op::Write:
            case Op::WriteCompressed:
                ok = q.WriteFile(op.path.c_str(), data.data(), op.size, op.kind == Op::WriteCompressed, false);
                break;
            case Op::Delete: q.DeleteFileEntry(op.path.c_str()); break;
            case Op::DeleteDirectory: q.DeleteDirectory(op.path.c_str()); break;
            case Op::Commit: q.Commit(); break;  // false with nothing to commit; a failed one ends writing
            case Op::AutoCommitOn: q.SetAutoCommit(true); break;
            case Op::AutoCommitOff: q.SetAutoCommit(false); break;
        }
        if (!ok) {
            std::fprintf(stderr, "child: operation %u (kind %d, %s, %u bytes) failed, error %d\n", i,
                         static_cast<int>(op.kind), op.path.c_str(), op.size, q.GetLastError());
            _exit(3);
        }
        if (write(out, &i, sizeof i) != sizeof i) _exit(4);
    }
    q.Close();
    _exit(0);
}

// The package's content with compressed entries unpacked.
bool ReadPackage(const std::string& path, Content& content) {
    CQar q;
    if (!q.Open(path.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) return false;
    content = qartest::Snapshot(q);
    for (auto& [name, bytes] : content) {
        QarLink* link = q.FindFile(name.c_str());
        if (!link || !(link->info->flags & QAR_COMPRESSED)) continue;
        uint64_t total = 0;
        std::vector<uint8_t> out;
        if (!qar::WalkChunks(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), total, &out)) return false;
        bytes.assign(out.begin(), out.end());
    }
    return true;
}

int Kills() {
    const char* text = std::getenv("QAR_KILL_TEST_KILLS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : kDefaultKills;
}

}  // namespace

TEST(QarKillTest, RealKillsLeaveTheLastOrTheUnderwayCommit) {
    TempDir dir;
    const std::string path = dir / "killed.qar";
    {
        CQar q;
        ASSERT_TRUE(q.Create(path.c_str(), 1024, false));
    }
    Content committed;  // what the package holds now
    std::mt19937 random(20261213);
    const int kills = Kills();
    int killedMidway = 0, underwayLanded = 0;
    for (int round = 0; round < kills; ++round) {
        const uint32_t seed = random();
        const bool autoCommit = random() % 2;
        const std::vector<Op> ops = Operations(seed);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            Child(path, seed, autoCommit, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        // Kill after a random number of finished operations and a random pause.
        const uint32_t after = random() % 60;
        const auto pause = std::chrono::microseconds(random() % 3000);
        uint32_t finished = 0;  // operations reported done
        uint32_t index = 0;
        while (finished < after && read(pipeEnds[0], &index, sizeof index) == sizeof index) finished = index + 1;
        std::this_thread::sleep_for(pause);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        while (read(pipeEnds[0], &index, sizeof index) == sizeof index) finished = index + 1;
        close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << ": child status " << status;
        if (WIFSIGNALED(status)) ++killedMidway;

        // The states a commit may have left: the one of the last finished
        // explicit commit; the one of the commit under way; with auto-commit
        // on, the state before each later edit (growth commits what was
        // there before the edit's record, and a replaced file that no commit
        // had seen is dropped first); and the child's closing commit.
        std::vector<Content> allowed;
        Content model = committed;
        bool autoOn = autoCommit;
        allowed.push_back(model);
        const bool ended = finished == ops.size();
        for (uint32_t i = 0; i < finished + (ended ? 0 : 1); ++i) {
            const Op& op = ops[i];
            const bool underway = i == finished;
            if (autoOn && (op.kind == Op::Write || op.kind == Op::WriteCompressed)) {
                allowed.push_back(model);
                Content dropped = model;
                dropped.erase(op.path);
                allowed.push_back(dropped);
            }
            Apply(op, model);
            if (op.kind == Op::AutoCommitOn) autoOn = true;
            if (op.kind == Op::AutoCommitOff) autoOn = false;
            if (op.kind == Op::Commit && !underway) allowed.assign(1, model);
            if (op.kind == Op::Commit && underway) allowed.push_back(model);
        }
        if (ended) allowed.push_back(model);  // the child's own close committed
        Content found;
        ASSERT_TRUE(ReadPackage(path, found)) << "round " << round << ": the package does not open";
        bool match = false;
        for (size_t k = 0; k < allowed.size() && !match; ++k) {
            if (found == allowed[k]) {
                match = true;
                if (k > 0) ++underwayLanded;
            }
        }
        ASSERT_TRUE(match) << "round " << round << ": killed after " << finished << " operations, " << found.size()
                           << " files, none of the " << allowed.size() << " allowed states";
        committed = found;
    }
    std::printf("%d kills (%d mid-run), %d found a later state than the last finished commit\n", kills, killedMidway,
                underwayLanded);
}
