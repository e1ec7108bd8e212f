// Shared main of every test program.
//
// The program reads its profile and writes its page files relative to the
// current directory, so each test runs in a fresh temporary directory that is
// removed afterwards. Windows are created on Qt's offscreen platform, and a
// program with windows runs on the tests' desktop (testdesktop.hpp).
//
// A skipped test did not run: in CI (CI=true) it fails.
#include "requirepeers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#ifdef KELVORAN_TEST_QT
#include "testdesktop.hpp"

#include <QApplication>
#endif

namespace {

class FreshDirectory : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        start_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::filesystem::current_path(start_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path start_;
    std::filesystem::path dir_;
};

// In CI a skipped test fails: it did not run, and a run whose peer tests all
// skipped must not pass. The failure is added as the test ends, before
// GoogleTest's printer reports it, so the program fails and CTest, which
// takes a test whose output says "[  SKIPPED ]" for skipped whatever its exit
// status, sees a failure.
class SkipsFailInCI : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (kelvoran_test::runningInCI() && test.result()->Skipped())
            ADD_FAILURE() << "CI=true: " << test.test_suite_name() << "." << test.name()
                          << " skipped, which fails it here; every test must run in CI";
    }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
#ifdef KELVORAN_TEST_QT
    QApplication application(argc, argv);
    kelvoran_test::standInForTheDesktop();
#endif
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new FreshDirectory);
    // After the printer, so that its end-of-test event comes before the printer's.
    listeners.Append(new SkipsFailInCI);
    return RUN_ALL_TESTS();
}
