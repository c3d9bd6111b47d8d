// The A-B line import from another display's database: the input is the database file. The row callback
// is also given the input's lines as rows of comma-separated columns, since a random file is rarely a
// database that opens.
#include "ABPointImport.h"
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FarmTree tree;
    const std::string path = fuzz::WriteFile("AB.db", data, size);
    uint16_t zone = 0;
    ImportABPointDatabase(&tree.Field(), (size & 1) != 0, path.c_str(), 10.0, &zone);

    tree.Field().Runlines.Add();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        std::vector<std::string> columns(1);
        for (char c : row) {
            if (c == ',' && columns.size() < 4)
                columns.emplace_back();
            else
                columns.back().push_back(c);
        }
        std::vector<char*> values;
        std::vector<char*> names;
        static char nameText[] = "n_I_B__B2";
        for (std::string& column : columns) {
            values.push_back(column == "NULL" ? nullptr : column.data());
            names.push_back(nameText);
        }
        ABPointRow(nullptr, static_cast<int>(values.size()), values.data(), names.data());
        start = end + 1;
    }
    return 0;
}
