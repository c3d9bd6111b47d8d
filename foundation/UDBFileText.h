#pragma once

// A value tree stored as a text settings file: 8-bit Windows-1252 text, CR LF line ends, one item a line,
// brace-nested blocks of quoted names, two spaces of indentation a level:
//
//   "Title" = "Base"
//   "Repeater" {
//     "Delay" = 0.500000000000
//   }
//   "FileType" = 0
//   "FileVersion" = 1
//
// The root is never written; the file holds its children. Every value read back is a string; the typed
// getters convert it. The reader is tolerant: empty lines are skipped, a missing "}" is closed by the end
// of the file, a "}" at the top level ends the load, and any other line is an item of some kind.

#include "UItem.h"

class UDBFileText : public UDBase {
public:
    explicit UDBFileText(const UString& path) : UDBase(path) {}

    // Empties the tree, then reads the file; false when it cannot be opened or read (the tree stays empty,
    // so a serialiser reading it stores every default). FileType and FileVersion are taken from the file.
    bool Load() override;
    // Stores FileType and FileVersion in the tree and writes it in place of the old file: the old file
    // stays whole unless the new one was written completely. False when anything failed.
    bool Save() override;

    // Blocks nested deeper than this are read as items without value; their content is skipped.
    static constexpr unsigned kMaxDepth = 100;
};
