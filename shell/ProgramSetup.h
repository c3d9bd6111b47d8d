#pragma once

// The outside programs the system page may start (remote support, a file manager, a calculator) and the
// data-usage page's address, as the installer sets them in the "PC" "Programs" section of the main
// settings file. None is set by default, and the terminal ships none of them.

#include "UString.h"

#include <cstdint>
#include <vector>

class UItem;

// An absolute path and the arguments to start it with: never a shell command line, never a name looked up
// on the search path.
struct ConfiguredProgram {
    static constexpr uint32_t kMaxArguments = 16;
    UString Path;
    std::vector<UString> Arguments;

    // "Path", then "Argument1", "Argument2", ... (read up to the first missing one).
    void Serialize(UItem& node, uint8_t write);
};

struct ProgramSetup {
    ConfiguredProgram RemoteSupport;
    ConfiguredProgram FileManager;
    ConfiguredProgram Calculator;
    UString DataUsageAddress; // an https address, opened by the desktop's URL handler

    // "RemoteSupport", "FileManager", "Calculator" and "DataUsage" of node.
    void Serialize(UItem& node, uint8_t write);
};

enum class ProgramStart { Started, NotConfigured, NotInstalled, Failed };

// Starts the program with its arguments and then extra, through the platform's launcher, without
// waiting: NotConfigured without a path or with one that is not absolute, NotInstalled when no
// executable file is there.
ProgramStart StartConfiguredProgram(const ConfiguredProgram& program, const std::vector<UString>& extra = {});

// Whether the text is an address the data-usage button may open: https with a host, no blanks or
// control characters.
bool IsSecureAddress(const UString& address);
