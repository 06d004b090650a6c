// A command's outputs go into place all together or not at all: a fault or a
// stop between two renames leaves every file the user had as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output_file.h"
#include "output_set.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder under the temporary directory, named with the process id and
// test name so that concurrent test processes never share one; TearDown deletes it.
class OutputSet : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("output-set-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name by an earlier run that was killed before
        // TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    // Every entry of the folder: name -> content (or "<folder>").
    std::map<std::string, std::string> folder() const {
        // Directories map to "<folder>" so that a destination turned into a folder is told apart
        // from a file; any temporary file left over shows up as an extra entry and fails the map
        // comparisons.
        std::map<std::string, std::string> m;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.is_directory()) {
                m[e.path().filename().string()] = "<folder>";
                continue;
            }
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            m[e.path().filename().string()] = text.str();
        }
        return m;
    }

    static void fill(tovelandrix::host::output_file& out, const std::string& text) {
        out.write_all(text.data(), text.size());
    }

    fs::path dir_;
};

TEST_F(OutputSet, AllOutputsReplaceTheirFilesAndLeaveNoTemporaryFile) {
    write(file("scan.tif"), "old scan");
    {
        tovelandrix::host::output_set outputs;
        fill(outputs.add(file("scan.tif")), "new scan");
        fill(outputs.add(file("truth.json")), "new truth");
        // After commit the folder must hold exactly these two names, so scan.tif was replaced,
        // truth.json created, and no temporary file was left.
        outputs.commit();
    }
    const std::map<std::string, std::string> want{{"scan.tif", "new scan"}, {"truth.json", "new truth"}};
    EXPECT_EQ(folder(), want);
}

// first_exists and second_exists say whether a.png and b.json hold old content before the commit;
// fault runs just before b.json is placed.
struct fault_case {
    const char* name;
    bool first_exists;
    bool second_exists;
    // What happens just before the second output goes into place.
    void (*fault)(const std::string& second);
};

TEST_F(OutputSet, AFaultBetweenTwoRenamesPutsBackWhatWasThere) {
    // The first three cases throw from the hook with both files replaced, the first new, or the
    // second new; the last makes the second rename fail by putting a directory where b.json was.
    const fault_case cases[] = {
        {"thrown, both replacing", true, true, [](const std::string&) { throw std::runtime_error("injected"); }},
        {"thrown, first new", false, true, [](const std::string&) { throw std::runtime_error("injected"); }},
        {"thrown, second new", true, false, [](const std::string&) { throw std::runtime_error("injected"); }},
        {"second destination turned into a folder", true, true,
         [](const std::string& second) {
             fs::remove(second);
             fs::create_directory(second);
         }},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, since the previous one left files behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (c.first_exists) write(file("a.png"), "old a");
        if (c.second_exists) write(file("b.json"), "old b");
        const auto before = folder();
        bool failed = false;
        {
            tovelandrix::host::output_set outputs;
            fill(outputs.add(file("a.png")), "new a");
            fill(outputs.add(file("b.json")), "new b");
            // The hook fires only for b.json, so a.png has already been placed and must be put
            // back, or removed again when it was new, for the folder to match before.
            outputs.set_before_placing([&](const std::string& path) {
                if (path == file("b.json")) c.fault(path);
            });
            try {
                outputs.commit();
            } catch (const std::exception&) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed);
        auto after = folder();
        // In the folder case the directory made by the fault remains, so b.json is checked to be
        // that directory and left out of the comparison; everything else must match before.
        if (std::string(c.name).find("folder") != std::string::npos) {
            EXPECT_EQ(after.at("b.json"), "<folder>");
            after.erase("b.json");
            auto expected = before;
            expected.erase("b.json");
            EXPECT_EQ(after, expected);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// A stop that arrives between two renames takes effect once every output
// is in place: the user finds all new files, never a mix.
TEST_F(OutputSet, AStopDuringTheCommitWaitsUntilEveryOutputIsInPlace) {
    write(file("a.png"), "old a");
    write(file("b.json"), "old b");
    // EXPECT_EXIT runs the block in a child process that must die by SIGINT; the folder is then
    // read by the parent.
    EXPECT_EXIT(
        {
            tovelandrix::host::output_set outputs;
            fill(outputs.add(file("a.png")), "new a");
            fill(outputs.add(file("b.json")), "new b");
            outputs.set_before_placing([&](const std::string& path) {
                // The signal arrives between the two renames, with a.png placed and b.json not
                // yet; the expected result shows it only takes effect after b.json is in place
                // too.
                if (path == file("b.json")) ::kill(::getpid(), SIGINT);
            });
            outputs.commit();
            ::_exit(0);  // not reached: the held SIGINT ends the process
        },
        ::testing::KilledBySignal(SIGINT), "");
    // Both files new and nothing else present: the stop neither cut the commit short nor left a
    // temporary file.
    const std::map<std::string, std::string> want{{"a.png", "new a"}, {"b.json", "new b"}};
    EXPECT_EQ(folder(), want);
}

// A stop while many threads each have files in progress: every temporary
// file is removed, however many there are at once.
TEST_F(OutputSet, AStopRemovesEveryFileInProgressOfManyThreads) {
    constexpr int thread_count = 8;
    // 8 threads times 12 files gives 96 outputs in progress at once.
    constexpr int files_per_thread = 12;  // 96 at once
    EXPECT_EXIT(
        {
            std::mutex m;
            std::condition_variable cv;
            int ready = 0;
            bool stop = false;
            std::vector<std::thread> threads;
            for (int t = 0; t < thread_count; ++t) {
                // Each thread creates its files, reports ready, then waits on a stop that is never
                // set, so all files are still open and in progress when SIGTERM arrives.
                threads.emplace_back([&, t] {
                    std::vector<std::unique_ptr<tovelandrix::host::output_file>> outs;
                    for (int i = 0; i < files_per_thread; ++i) {
                        outs.push_back(std::make_unique<tovelandrix::host::output_file>(
                            file("out-" + std::to_string(t) + "-" + std::to_string(i) + ".png")));
                        fill(*outs.back(), "in progress");
                    }
                    std::unique_lock<std::mutex> lock(m);
                    ++ready;
                    cv.notify_all();
                    cv.wait(lock, [&] { return stop; });
                });
            }
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return ready == thread_count; });
            }
            // Every thread holds its files open: the stop comes now.
            ::kill(::getpid(), SIGTERM);
            ::_exit(0);  // not reached
        },
        ::testing::KilledBySignal(SIGTERM), "");
    // An empty folder: every temporary file of every thread was removed, and none was ever placed
    // since nothing was committed.
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{}));
}

}  // namespace
