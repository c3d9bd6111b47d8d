/*
 * Walks the file picker through a scratch folder on disk: opening a file, leaving without one, and
 * saving under a typed name. The fixture builds a small media tree, points ORDANIX_MEDIA at it and
 * only then starts the shell. The tests tap rows and press buttons, and the paths handed to the
 * answer callback collect in a list that stays empty until a choice is confirmed.
 */
#include "FilePicker.h"

#include "shell/ShellForms.h"

#include "TForm.h"
#include "UiText.h"

#include <QListWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

class Picker : public ShellForms {
protected:
    Picker() {
        char pattern[] = "/tmp/picker-XXXXXX";
        // mkdtemp writes the unique name into the array, so pattern cannot be a const literal. All
        // paths below hang on this folder, and a constructor cannot use the ASSERT macros, hence
        // the abort.
        if (mkdtemp(pattern) == nullptr) std::abort();
        root_ = pattern;
        // The value is copied because the setenv that follows may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv("ORDANIX_MEDIA")) oldMedia_ = old;
        setenv("ORDANIX_MEDIA", (root_ / "stick").string().c_str(), 1);
        for (const char* folder : {"stick/Fields/Old", "stick/Empty"})
            fs::create_directories(root_ / folder);
        // Each file probes one listing rule: a capital extension, another kind, a hidden name and
        // a file one folder down.
        for (const char* file :
             {"stick/a.shp", "stick/B.SHP", "stick/a.dbf", "stick/.hidden.shp", "stick/Fields/c.shp"})
            std::ofstream(root_ / file) << "x";
        Start();
    }
    ~Picker() override {
        if (oldMedia_)
            setenv("ORDANIX_MEDIA", oldMedia_->c_str(), 1);
        else
            unsetenv("ORDANIX_MEDIA");
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < picker.List->count(); ++i)
            rows << picker.List->item(i)->text();
        return rows;
    }
    void Tap(const QString& text) {
        const auto found = picker.List->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        QTest::mouseClick(picker.List->viewport(), Qt::LeftButton, {},
                          picker.List->visualItemRect(found[0]).center());
    }
    void Accept() { Press(Replacement(picker.AcceptButton)); }

    fs::path root_;
    // Empty means the variable was not set, which the destructor restores by unsetting it.
    std::optional<std::string> oldMedia_;
    TForm form{"PickerForm", "Picker"};
    FilePicker picker{&form};
    std::vector<std::string> chosen;
    FilePicker::Answer Record() {
        return [this](const UString& path) { chosen.push_back(path.NarrowText()); };
    }
};

TEST_F(Picker, OpensAFileOfItsKindFromAPlaceAndNeverClimbsAboveIt) {
    picker.Open(UString("Shape Files"), {"shp"}, Record());
    ASSERT_EQ(system.CurrentPage()->PageControl, picker.Panel);
    EXPECT_EQ(picker.CaptionLabel->text(), "Shape Files");
    // The removable media first, then the data folder.
    ASSERT_EQ(Rows().size(), 2);
    EXPECT_EQ(Rows()[0], "USB: stick");
    EXPECT_EQ(Rows()[1], "Data Folder");

    Tap("USB: stick");
    // Folders first, then the files of the kind in any letter case; nothing hidden.
    EXPECT_EQ(Rows(), (QStringList{"Up", "Empty", "Fields", "a.shp", "B.SHP"}));
    Accept(); // nothing chosen yet
    EXPECT_TRUE(chosen.empty());
    Tap("Fields");
    EXPECT_EQ(Rows(), (QStringList{"Up", "Old", "c.shp"}));
    Tap("Up");
    Tap("Up");
    EXPECT_EQ(Rows().size(), 2) << "above the stick come the places";
    EXPECT_TRUE(picker.Folder().isEmpty());

    Tap("USB: stick");
    Tap("B.SHP");
    EXPECT_TRUE(chosen.empty()) << "a tap only picks";
    Accept();
    EXPECT_EQ(chosen, (std::vector<std::string>{(root_ / "stick/B.SHP").string()}));
    EXPECT_EQ(system.PageCount(), 1u) << "the picker has left the stack";
}

TEST_F(Picker, LeftWithoutAFileItAnswersNothing) {
    picker.Open(UString("Shape Files"), {"shp"}, Record());
    Tap("USB: stick");
    Tap("a.shp");
    Press(Replacement(picker.BackButton));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(Picker, SavesUnderATypedNameWithItsExtensionAndAsksBeforeReplacing) {
    picker.Save(UString("Export Files"), "shp", UString("North"), Record());
    Tap("USB: stick");
    Accept();
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "North");
    // The slash makes the name unusable: nothing is answered and the picker stays up for another
    // try.
    Type("bad/name");
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(system.CurrentPage()->PageControl, picker.Panel);

    Accept();
    Type(" Paddock ");
    EXPECT_EQ(chosen, (std::vector<std::string>{(root_ / "stick/Paddock.shp").string()}));

    picker.Save(UString("Export Files"), "shp", UString("North"), Record());
    Tap("USB: stick");
    Tap("a.shp"); // a file's name is offered
    Accept();
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "a.shp");
    // The typed name already ends in .shp, so the extension is not added again, and it now meets
    // an existing file.
    Type("a.shp");
    ASSERT_EQ(PCForm->NotifyLabel->text(), "The file \"a.shp\" already exists. Replace it?");
    Press(Replacement(PCForm->NotifyAcceptButton));
    EXPECT_EQ(chosen.back(), (root_ / "stick/a.shp").string());
    EXPECT_EQ(system.PageCount(), 1u);
}

} // namespace
