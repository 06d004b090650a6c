// Modules are found beside the program first, then in its module folder;
// a missing module, a file that is no module, one without its entry point
// and one from another build are each refused with one line naming the
// file; and each exception a module's work throws comes back on the
// caller's side as the same exception with the same message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "loadable_module.h"
#include "module_status.h"
#include "test_module.h"

namespace module_tests {
namespace {

using tovelandrix::host::loadable_module;
using tovelandrix::host::module_status;

// Folder of the running executable, read through the Linux /proc link; every path the loader is
// expected to name is built from it, so the expectations hold whatever the working directory is.
const std::filesystem::path program_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();

// True only for a non-empty string without a newline, so an empty failure fails the one-line check
// as well.
bool one_line(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

TEST(LoadableModule, FoundBesideTheProgramBeforeTheModuleFolder) {
    // Each test chooses the folder itself before loading, so none relies on a folder left set by a
    // test run before it.
    tovelandrix::host::set_module_folder("modules");
    // place reports which build was loaded: 1 is the one built to lie beside the program, so
    // seeing it proves the file beside the program is tried before the folder.
    const loadable_module beside("test", "test-module.so", test_module_entry);
    ASSERT_NE(beside.table<test_module_api>(), nullptr) << beside.failure();
    EXPECT_EQ(beside.table<test_module_api>()->place, 1);
    // A successful load reports an empty failure string.
    EXPECT_EQ(beside.failure(), "");

    // The check is on the full path, program folder joined with "modules", which shows where the
    // loader looked; the file there is refused as coming from another build.
    const loadable_module in_folder("test", "test-module-other-build.so", test_module_entry);
    // Found in the folder (there is none beside), and refused there.
    EXPECT_NE(in_folder.failure().find((program_dir / "modules/test-module-other-build.so").string()),
              std::string::npos)
        << in_folder.failure();
}

TEST(LoadableModule, TheFolderIsRelativeToTheProgram) {
    std::filesystem::create_directories(program_dir / "elsewhere");
    // A copy of the folder build (place 2) is made under a new name in a second folder;
    // overwrite_existing lets the test run again over a copy left by an earlier run.
    std::filesystem::copy_file(program_dir / "modules/test-module.so", program_dir / "elsewhere/test-module-2.so",
                               std::filesystem::copy_options::overwrite_existing);
    // The ".." step means the folder is joined to the program folder as given, without needing it
    // in its simplest form.
    tovelandrix::host::set_module_folder("elsewhere/../elsewhere");
    const loadable_module m("test", "test-module-2.so", test_module_entry);
    ASSERT_NE(m.table<test_module_api>(), nullptr) << m.failure();
    // place 2 shows the copy in the folder was loaded, since that name was only ever copied there.
    EXPECT_EQ(m.table<test_module_api>()->place, 2);
}

TEST(LoadableModule, EachFailureIsOneLineNamingTheModuleFile) {
    tovelandrix::host::set_module_folder("modules");
    {
        // Its own block closes the stream, so the text is flushed before the loader opens the
        // file.
        std::ofstream no_module(program_dir / "modules/not-a-module.so");
        no_module << "text, not a shared object\n";
    }
    const std::string folder = (program_dir / "modules").string();
    struct refusal {
        const char* file;
        std::string expected_start;
    };
    // A missing file is named with its folder path plus a note that the place beside the program
    // was searched too; a module without the entry point and one from another build get the same
    // message.
    const std::vector<refusal> refusals{
        {"no-such-module.so",
         "cannot find the test module " + folder + "/no-such-module.so (nor beside the program)"},
        {"not-a-module.so", "cannot load the test module " + folder + "/not-a-module.so: "},
        {"test-module-no-entry.so",
         "the test module " + folder + "/test-module-no-entry.so is not from this build of the program"},
        {"test-module-other-build.so",
         "the test module " + folder + "/test-module-other-build.so is not from this build of the program"},
    };
    for (const refusal& r : refusals) {
        const loadable_module m("test", r.file, test_module_entry);
        EXPECT_EQ(m.table<test_module_api>(), nullptr) << r.file;
        EXPECT_TRUE(one_line(m.failure())) << m.failure();
        // Only the start is compared, since for the file that is no module dlopen's own reason
        // follows.
        EXPECT_EQ(m.failure().substr(0, r.expected_start.size()), r.expected_start);
        // Each ends there, but for the file that is no shared object, whose
        // line goes on with dlopen's reason.
        if (r.expected_start.back() != ' ') {
            // Every entry except not-a-module.so, the only expected start ending in a space, must
            // match the whole message.
            EXPECT_EQ(m.failure(), r.expected_start);
        }
    }
}

TEST(LoadableModule, WithoutAFolderOnlyBesideTheProgramIsSearched) {
    // With an empty folder the message names only the path beside the program and has no "(nor
    // beside the program)" tail.
    tovelandrix::host::set_module_folder("");
    const loadable_module m("test", "test-module-other-build.so", test_module_entry);
    EXPECT_EQ(m.failure(), "cannot find the test module " + (program_dir / "test-module-other-build.so").string());
}

// The module's work throws; the caller gets the same exception back.
TEST(ModuleStatus, ExceptionsComeBackAsTheyWereThrown) {
    tovelandrix::host::set_module_folder("modules");
    const loadable_module m("test", "test-module.so", test_module_entry);
    // table gives null when the load was refused; the ASSERT below stops the test so the loop
    // never calls through a null table.
    const test_module_api* api = m.table<test_module_api>();
    ASSERT_NE(api, nullptr) << m.failure();

    struct exchange {
        thrown what;
        module_status status;
        std::string message;
    };
    // derived_failure comes back as failed with its own message, like named_failure; bad_alloc and
    // module_interrupted bring back no message; any other exception becomes other_failure with its
    // what() text.
    const std::vector<exchange> table{
        {thrown::nothing, module_status::ok, ""},
        {thrown::named, module_status::failed, "scan.pdf: damaged"},
        {thrown::derived, module_status::failed, "scan.pdf: cut short"},
        {thrown::out_of_memory, module_status::out_of_memory, ""},
        {thrown::other, module_status::other_failure, "not expected"},
        {thrown::interrupted, module_status::interrupted, ""},
    };
    for (const exchange& e : table) {
        std::string error;
        // run catches the exception inside the module and returns only a status and, through the
        // pointer, the message.
        const module_status status = api->run(e.what, &error);
        EXPECT_EQ(status, e.status) << static_cast<int>(e.what);
        EXPECT_EQ(error, e.message) << static_cast<int>(e.what);
        // Templated on named_failure, the same type the module gave run_in_module, so a failed
        // status is thrown again as that type on the caller's side.
        auto rethrow = [&] { tovelandrix::host::rethrow_module_failure<named_failure>(status, error); };
        switch (e.status) {
            case module_status::ok:
                EXPECT_NO_THROW(rethrow());
                break;
            case module_status::failed:
                EXPECT_THROW(rethrow(), named_failure);
                break;
            case module_status::out_of_memory:
                EXPECT_THROW(rethrow(), std::bad_alloc);
                break;
            case module_status::other_failure:
            case module_status::interrupted:
                // Not the named failure: a plain runtime_error.
                try {
                    rethrow();
                    ADD_FAILURE() << "nothing thrown";
                } catch (const named_failure&) {
                    ADD_FAILURE() << "named_failure thrown";
                } catch (const std::runtime_error& thrown_back) {
                    // For interrupted the expected message is empty, so what() must be empty too.
                    EXPECT_EQ(thrown_back.what(), e.message);
                }
                break;
        }
        // EXPECT_THROW checked only the type; this second rethrow also checks that the message
        // came back unchanged.
        if (e.status == module_status::failed) {
            try {
                rethrow();
            } catch (const named_failure& thrown_back) {
                EXPECT_EQ(thrown_back.what(), e.message);
            }
        }
    }
}

}  // namespace
}  // namespace module_tests
