/*
 * Builds a working job page on a throwaway folder and gives the tests short ways to press, read
 * and compare. The constructor replaces the global message sink and product list, creates farm,
 * field and forms in the order they depend on each other, and starts the shell. The destructor
 * undoes this before the folder is deleted. In between, tests act through the page and look at the
 * grid, the job list or the files.
 */
#pragma once

// The job page over a farm "Home" with the field "Paddock" in a folder under /tmp, with the tank page for
// the products tab and message boxes recorded.

#include "Jobpage.h"

#include "shell/ShellForms.h"

#include "BinType.h"
#include "GPSFarm.h"
#include "JobRules.h"
#include "MessageBoxSink.h"
#include "Tankpage.h"
#include "UiText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace jobpage {

inline std::string Text(const UString& s) {
    return s.NarrowText();
}

// A missing file gives an empty string and no error, so a test sees it as a content mismatch.
inline std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers each box with Ok at once, so a test never waits for a user. Boxes add up in one string
// as "caption: text;" until the test clears it.
class RecordingBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t, uint32_t) override {
        shown += Text(UString(caption.c_str())) + ": " + Text(UString(text.c_str())) + ";";
        return platform::MessageButton::Ok;
    }
    std::string shown;
};

// A point at ground height zero, 6 m wide with its sections on, so that driving between such
// points counts as covered area.
inline GPSPoint At(double x, double y) {
    GPSPoint p(UVector::Coord3(x, y, 0.0));
    p.Second.x = 6.0;
    p.Sections.SetAll(true);
    return p;
}

class JobPage : public ShellForms {
protected:
    JobPage() : root_(MakeRoot()) {
        // Installed before the model and the forms are set up, so that a box raised during setup
        // is recorded too.
        previousBox_ = platform::SetMessageBoxSink(&box);
        previousProducts_ = SetSystemProductList(&guide.Data().Products);
        Farms().SetName(UString((root_ / "Farm").c_str()));
        GPSFarm& farm = Farms().AddNew();
        farm.SetName(UString("Home"));
        GPSField& field = farm.Fields.AddNew();
        field.SetName(UString("Paddock"));
        EXPECT_TRUE(field.CreateDirectory());
        field.Jobs.Load();
        // TankForm comes first because the job editor borrows its bin panel for the products tab.
        // Both forms exist before the shell starts and their pages are initialised.
        TankForm = new TTankForm;
        JobForm = new TJobForm;
        Start();
        TankForm->InitPage();
        JobForm->InitPage();
    }
    ~JobPage() override {
        // The borrower goes before the form it borrows from. The pointers are globals that outlive
        // the fixture, so they are cleared.
        delete JobForm;
        delete TankForm;
        JobForm = nullptr;
        TankForm = nullptr;
        // Closes the trail file before its folder is removed. The sink and product list go back
        // now because they point into members that are about to be destroyed.
        GPSTrail::CloseAppendFile();
        SetSystemProductList(previousProducts_);
        platform::SetMessageBoxSink(previousBox_);
        // With an error code remove_all does not throw on a failed delete, which would end the
        // program from inside a destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    static fs::path MakeRoot() {
        // mkdtemp writes the unique name into this array, so it cannot be a string constant. Each
        // fixture gets its own folder.
        char pattern[] = "/tmp/jobpage-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return pattern;
    }

    GPSFarmList& Farms() { return guide.Data().Farms; }
    GPSJobList& Jobs() { return Farms().Current().Fields.Current().Jobs; }
    TJobForm& Page() const { return *JobForm; }
    fs::path JobFolder() const { return root_ / "Farm/Home/Paddock/Job"; }
    // Hides the base class version so that presses go to the replacement button.
    void Press(TBitBtn* button) { ShellForms::Press(Replacement(button)); }
    bool OnTop(QWidget* page, QWidget* bar) const {
        const UDisplayPage* top = system.CurrentPage();
        return top != nullptr && top->PageControl == page && top->BottomBar == bar;
    }
    std::string Cell(int row, int column) const {
        QTableWidgetItem* item = Page().JobGrid->item(row, column);
        // The marker tells a cell without an item from one with empty text.
        return item ? item->text().toStdString() : std::string("<none>");
    }
    // Row 0 holds the headings, so job i is at row i + 1; -1 means no selection.
    int SelectedRow() const {
        const auto ranges = Page().JobGrid->selectedRanges();
        return ranges.isEmpty() ? -1 : ranges.first().topRow();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < Jobs().Count(); ++i)
            names.push_back(Text(Jobs().Item(i).Name()));
        return names;
    }
    // A job added through the page, its editor left with Cancel.
    void AddJob() {
        // The page creates the job before the editor opens, so Cancel drops the edits but keeps
        // the job.
        Press(Page().JobAddButton);
        ASSERT_TRUE(OnTop(Page().JobEditPanel, Page().JobEditMenu));
        Press(Page().JobEditCancelButton);
    }
    BinType& AddBin(BinList& bins, const char* title, double size) {
        BinType& bin = bins.At(bins.Count());
        bin.Setup().Title = title;
        bin.Setup().Size = size;
        return bin;
    }

    fs::path root_;
    RecordingBox box;
    platform::MessageBoxSink* previousBox_ = nullptr;
    ProductList* previousProducts_ = nullptr;
};

} // namespace jobpage
