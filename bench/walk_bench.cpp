// Walks and lists a folder tree as a dropped folder is: every folder below it, every file in
// each. Prints how many files it found. With --make TREE FOLDERS FILES it builds the tree first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/console_services.h"
#include "files/folder_walk.h"
#include "files/native_path.h"

using namespace tessaline;
namespace fs = std::filesystem;

namespace {

// Ten folders per level under the root, files spread evenly over all folders.
int MakeTree(const fs::path& root, int folders, int files) {
    std::vector<fs::path> made = {root};
    fs::create_directories(root);
    for (std::size_t parent = 0; static_cast<int>(made.size()) < folders; ++parent) {
        for (int k = 0; k < 10 && static_cast<int>(made.size()) < folders; ++k) {
            made.push_back(made[parent] / ("folder" + std::to_string(k)));
            fs::create_directory(made.back());
        }
    }
    for (int k = 0; k < files; ++k) {
        std::ofstream(made[static_cast<std::size_t>(k) % made.size()] /
                      ("file" + std::to_string(k) + ".txt"));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0)
        return MakeTree(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: walk_bench TREE | walk_bench --make TREE FOLDERS FILES\n");
        return 2;
    }
    ConsoleServices services;
    Guard guard(services, u"in walk_bench ");
    const auto files = CollectFolderFiles(PathFromNative(argv[1]), u"*.*", guard, 0);
    std::printf("%zu\n", files.size());
    return 0;
}
