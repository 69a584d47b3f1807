// The source is laid in layers: a folder of src/ includes only its own files
// and those of the folders below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Bottom to top.
const std::vector<std::string> layers = {"support", "parse", "value", "code", "run",
                                         "terminal", "builtins", "main", "tools"};

std::ptrdiff_t layerOf(const std::string& folder) {
    const auto found = std::find(layers.begin(), layers.end(), folder);
    // A folder's position in layers is its height; -1 marks a folder that is not a layer.
    return found == layers.end() ? -1 : found - layers.begin();
}

// The folder a line's quoted include names (`#include "folder/file.h"`), or
// nothing when the line is no such include.
std::optional<std::string> includedFolder(const std::string& line) {
    // Skips blanks, then expects '#', "include" and an opening quote; the folder is the text up to
    // the first slash. An angle-bracket include, or a slash only after the closing quote, gives
    // nothing. For example, #include "value/value.h" gives "value".
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return std::nullopt;
    const std::size_t slash = line.find('/', at + 1);
    const std::size_t close = line.find('"', at + 1);
    if (slash == std::string::npos || close == std::string::npos || slash > close) return std::nullopt;
    return line.substr(at + 1, slash - at - 1);
}

// One line per include of the tree that does not point down: "file -> included".
std::vector<std::string> includesAgainstTheLayers(const fs::path& sourceRoot) {
    std::vector<std::string> wrong;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), sourceRoot);
        // The first path component is the layer folder; a file lying directly in the root gives
        // its own name here, which is reported as no layer.
        const std::string folder = relative.begin()->string();
        const std::ptrdiff_t own = layerOf(folder);
        if (own < 0) {
            wrong.push_back(relative.string() + " -> (a folder that is no layer)");
            continue;
        }
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            const std::optional<std::string> named = includedFolder(line);
            if (!named) continue;
            const std::ptrdiff_t included = layerOf(*named);
            // An include of the file's own layer passes; an include of a higher or unknown folder
            // is reported with its whole line.
            if (included < 0 || included > own) wrong.push_back(relative.string() + " -> " + line);
        }
    }
    // Directory iteration order is unspecified, so sorting makes the comparison with a fixed list
    // stable.
    std::sort(wrong.begin(), wrong.end());
    return wrong;
}

TEST(Layers, EveryIncludePointsDown) {
    EXPECT_EQ(includesAgainstTheLayers(fs::path(TOVA_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

TEST(Layers, TheCheckSeesAnIncludeThatPointsUp) {
    // The process id keeps separate runs from sharing a folder, and remove_all clears anything an
    // earlier run left behind.
    const fs::path root = fs::temp_directory_path() / ("tova_layers_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "value");
    fs::create_directories(root / "run");
    fs::create_directories(root / "extra");
    // Includes of value (the same layer) and support (lower) pass and run (higher) is reported; in
    // call.cpp the angle-bracket include is ignored and value is lower.
    std::ofstream(root / "value" / "codec.cpp") << "#include \"value/codec.h\"\n#include \"support/stack.h\"\n"
                                                   "#include \"run/run.h\"\n";
    std::ofstream(root / "run" / "call.cpp") << "#include <string>\n#include \"value/value.h\"\n";
    std::ofstream(root / "extra" / "x.h") << "\n";
    const std::vector<std::string> expected = {"extra/x.h -> (a folder that is no layer)",
                                               "value/codec.cpp -> #include \"run/run.h\""};
    // The sort puts "extra/..." before "value/...", matching the expected order.
    EXPECT_EQ(includesAgainstTheLayers(root), expected);
    fs::remove_all(root);
}

} // namespace
