#pragma once

// The copy of the farm tree ("Farm" in the data folder) to and from a removable medium. A medium is
// outside input: what comes from it is copied into a staging folder beside the farm tree and checked
// there (every name passes the model's name rule, no links or special files, every settings file reads
// whole), and only a tree that passed takes the farm tree's place, at the program's next start, before
// anything of the farm tree is loaded or saved. A copy that fails or is refused leaves the farm tree as it
// was.

#include <string>
#include <string_view>

namespace FarmCopy {

enum class Outcome { Copied, NoSource, Failed, Refused };

struct Result {
    Outcome Status = Outcome::Failed;
    std::string Detail; // the path or name that failed or was refused, for the log
    bool Ok() const { return Status == Outcome::Copied; }
};

// The staged tree that waits for the next start, beside the farm folder.
std::string StagedFolder(const std::string& farmFolder);

// Copies the farm folder onto the medium as its "Farm" folder (one there already, in any letter case, is
// written into): folders are made, each file is written under a temporary name and renamed over the one
// it replaces, files only on the medium stay. The medium is flushed before the result is given.
Result CopyToMedium(const std::string& farmFolder, const std::string& mediumFolder);

// Copies the medium's "Farm" folder into the staging folder and checks it there; a tree that passes waits
// as StagedFolder(farmFolder) for InstallStaged. Nothing of the farm folder changes here.
Result CopyFromMedium(const std::string& mediumFolder, const std::string& farmFolder);

// At start, before the farm tree is loaded: a staged tree takes the farm folder's place; the old tree
// goes to the trash, or stays beside it as "Farm.previous" (or the first free "Farm.previousN") where
// the trash cannot take it. True when there was nothing to install or the staged tree is in place.
bool InstallStaged(const std::string& farmFolder, std::string* detail = nullptr);

// The checks of a staged tree: empty when it passes, else the first path refused.
std::string CheckTree(const std::string& folder);
// Whether a settings file's text is one the settings writer could have made: every line an item with a
// quoted or bare name and a value, a block opening, or a block close, the blocks balanced, no NUL bytes.
bool SettingsTextParses(std::string_view text);

} // namespace FarmCopy
