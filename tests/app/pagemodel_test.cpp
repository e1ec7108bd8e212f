// Page management against a plain model, over seeded random sessions of a
// user: controls added (some editors cancelled), edited, deleted, the page
// saved from the tool bar, closed and opened again, with few titles so that
// they clash often. After every save the control file holds exactly what the
// model says was stored, and every control that could not be stored was
// named in the message and stays on the page, which a close then keeps open;
// a cancelled new control leaves nothing; after every opening the page shows
// the stored controls. Nothing vanishes without a word.
#include "pagefixture.hpp"

#include "icslider.hpp"

#include <map>
#include <random>
#include <regex>
#include <set>

namespace {

using namespace mainwindow;

struct Rec {
    std::string title;
    bool knob = false;
    std::int32_t range1 = 0, range2 = 0, value = 0;
    std::vector<std::string> bytes; // ten places, upper case

    bool operator==(const Rec&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rec& r)
{
    out << "{\"" << r.title << "\" " << (r.knob ? "knob " : "button ") << r.range1 << ".." << r.range2 << " @"
        << r.value << " [";
    for (const std::string& b : r.bytes)
        out << b << ' ';
    return out << "]}";
}

// The user's session and the model of what the page and its files hold.
class PageModelTest : public PageTest, public testing::WithParamInterface<unsigned> {
protected:
    std::mt19937 random { GetParam() };
    std::map<int, Rec> stored; // number -> record in the control file
    std::vector<std::pair<int, Rec>> canvas; // the controls on the page, in order

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::string title()
    {
        static const char* const titles[] = { "", "A", "B", "C", "Filter" };
        return titles[pick(5)];
    }

    // Settings the editor accepts, and the record they give.
    std::pair<ControlSettings, Rec> settings()
    {
        ControlSettings s;
        Rec r;
        s.title = r.title = title();
        s.button = !(r.knob = pick(2) == 0);
        s.bytes = { "f0" };
        const int middle = pick(4);
        for (int n = 0; n < middle; ++n) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", pick(128));
            s.bytes.push_back(hex);
        }
        s.bytes.push_back("##");
        s.bytes.push_back("f7");
        r.range1 = r.knob ? 0 : pick(64);
        r.range2 = 64 + pick(64);
        s.low = std::to_string(r.range1);
        s.high = std::to_string(r.range2);
        for (std::string b : s.bytes) {
            for (char& c : b)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            r.bytes.push_back(b);
        }
        r.bytes.resize(10);
        return { s, r };
    }

    static bool titleFree(const std::map<int, Rec>& records, const std::string& title, int except)
    {
        for (const auto& [number, rec] : records)
            if (number != except && rec.title == title)
                return false;
        return true;
    }

    void add()
    {
        int number = 0;
        for (const auto& [n, rec] : stored)
            number = std::max(number, n);
        for (const auto& [n, rec] : canvas)
            number = std::max(number, n);
        ++number;
        // The new record, all zero but its number, is stored unless another
        // record already has the empty title.
        Rec fresh;
        fresh.bytes.resize(10);
        const bool claimed = titleFree(stored, "", number);
        if (claimed)
            stored[number] = fresh;
        if (pick(5) == 0) {
            // Cancelled: its record goes again, and nothing shows.
            driver->onModal([](IFrameWindow& editor) { editor.dismiss(0); });
            command(MI_NEW_CONTROL);
            if (claimed)
                stored.erase(number);
        } else {
            auto [s, r] = settings();
            addControl(s);
            canvas.emplace_back(number, r);
        }
    }

    void edit()
    {
        auto& [number, rec] = canvas[static_cast<std::size_t>(pick(static_cast<int>(canvas.size())))];
        auto [s, r] = settings();
        // A knob that stays a knob keeps its place within its new range.
        r.value = rec.knob && r.knob ? std::clamp(rec.value, r.range1, r.range2) : 0;
        const auto at = std::find_if(frame->pageControls().begin(), frame->pageControls().end(),
            [&](IMidiControl* c) { return static_cast<int>(c->number()) == number; });
        ASSERT_NE(at, frame->pageControls().end());
        editControl(*driver, *at, s);
        rec = r;
    }

    void remove()
    {
        const std::size_t index = static_cast<std::size_t>(pick(static_cast<int>(canvas.size())));
        driver->answerMessageBox(IMessageBox::ok);
        driver->contextMenu(frame->pageControls()[index], IPoint(2, 2));
        ASSERT_TRUE(driver->choosePopUpItem(CMD_DELETE_CONTROL));
        // The removal is posted: it comes once the event loop has run.
        for (int turn = 0; turn < 100 && frame->pageControls().size() == canvas.size(); ++turn)
            ITestDriver::processEvents(20);
        stored.erase(canvas[index].first);
        canvas.erase(canvas.begin() + static_cast<long>(index));
    }

    // The save as the model sees it: passes over the unsaved controls while
    // they get fewer; the numbers left over must be named, and stay on the
    // page, which stays open.
    std::vector<int> modelSave()
    {
        std::vector<std::pair<int, Rec>> unsaved = canvas;
        for (std::size_t before = unsaved.size() + 1; !unsaved.empty() && unsaved.size() < before;) {
            before = unsaved.size();
            std::erase_if(unsaved, [&](const std::pair<int, Rec>& c) {
                if (!titleFree(stored, c.second.title, c.first))
                    return false;
                stored[c.first] = c.second;
                return true;
            });
        }
        canvas = unsaved;
        std::vector<int> failed;
        for (const auto& [number, rec] : unsaved)
            failed.push_back(number);
        return failed;
    }

    // True when the page was stored whole (and, closing, closed).
    bool save(bool close)
    {
        const std::vector<int> failed = modelSave();
        newBoxes();
        if (close)
            command(MI_CLOSE);
        else
            toolButton(kClosePageButton);
        // The first ten are named in page order, the rest counted.
        std::vector<int> named;
        std::size_t counted = 0;
        for (const std::string& box : newBoxes()) {
            const std::regex control("Control ([0-9]{3}) ");
            for (auto m = std::sregex_iterator(box.begin(), box.end(), control); m != std::sregex_iterator();
                 ++m)
                named.push_back(std::stoi((*m)[1]));
            std::smatch further;
            if (std::regex_search(box, further, std::regex("([0-9]+) further controls")))
                counted = std::stoul(further[1]);
        }
        const std::vector<int> first(
            failed.begin(), failed.begin() + std::min<std::size_t>(failed.size(), 10));
        EXPECT_EQ(named, first) << "controls not stored must be named, and only those";
        EXPECT_EQ(named.size() + counted, failed.size());
        EXPECT_EQ(fileRecords(), stored);
        EXPECT_EQ(frame->isPageOpen(), !close || !failed.empty());
        return failed.empty();
    }

    std::map<int, Rec> fileRecords()
    {
        std::map<int, Rec> records;
        IControlFile file(inData("Model.BYT").c_str(), inData("Model.BYI").c_str(), 1);
        file.clearFields();
        for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
             file.perform(IKeyedFile::opNext, 0, 1)) {
            Rec r;
            r.title = fieldText(file.controlTitle);
            r.knob = file.isSlider == 'Y';
            r.range1 = file.range1;
            r.range2 = file.range2;
            r.value = file.sliderValue;
            for (int n = 0; n < 10; ++n)
                r.bytes.emplace_back(file.sysExPlace(n), strnlen(file.sysExPlace(n), 3));
            records[std::atoi(file.controlNumber)] = r;
        }
        return records;
    }

    void reopen()
    {
        // Controls that cannot be stored keep the page open: the user
        // deletes them, and closes again.
        while (!save(true) && !HasFailure())
            while (!canvas.empty() && !HasFailure())
                remove();
        openPage(inData("Model.PGE"));
        ASSERT_TRUE(frame->isPageOpen());
        for (const auto& [number, rec] : stored)
            canvas.emplace_back(number, rec);
        std::vector<std::string> expectedTitles;
        std::vector<std::string> expectedNumbers;
        for (const auto& [number, rec] : canvas) {
            expectedTitles.push_back(rec.title);
            char digits[8];
            std::snprintf(digits, sizeof digits, "%.03d", number);
            expectedNumbers.emplace_back(digits);
        }
        EXPECT_EQ(numbers(), expectedNumbers);
        EXPECT_EQ(titles(), expectedTitles);
    }
};

TEST_P(PageModelTest, EveryControlIsStoredOrNamed)
{
    ASSERT_TRUE(start());
    newPage("Model", "Model page");
    for (int step = 0; step < 120 && !HasFatalFailure(); ++step) {
        const int what = pick(20);
        const char* action = what < 8 || canvas.empty() ? "add"
            : what < 12                                 ? "edit"
            : what < 15                                 ? "delete"
            : what < 18                                 ? "save"
                                                        : "reopen";
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << action);
        if (what < 8 || canvas.empty())
            add();
        else if (what < 12)
            edit();
        else if (what < 15)
            remove();
        else if (what < 18)
            save(false);
        else
            reopen();
        ASSERT_EQ(frame->pageControls().size(), canvas.size());
    }
    reopen();
}

INSTANTIATE_TEST_SUITE_P(Seeds, PageModelTest, testing::Values(1u, 2u, 3u, 4u));

} // namespace
