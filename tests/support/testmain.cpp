// Shared main of every test program.
//
// The program reads its profile and writes its page files relative to the
// current directory, so each test runs in a fresh temporary directory that is
// removed afterwards. Windows are created on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#ifdef KELVORAN_TEST_QT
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

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
#ifdef KELVORAN_TEST_QT
    QApplication application(argc, argv);
#endif
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectory);
    return RUN_ALL_TESTS();
}
