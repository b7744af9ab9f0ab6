// The entry of a folder's test program: runs the one class named by the program's link name (argv[0]) or by its
// first argument, and passes the remaining arguments to Qt Test.

#include "test_main.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, corvanta_test::TestRun>& registry()
{
    static std::map<std::string, corvanta_test::TestRun> tests;
    return tests;
}

std::string baseName(const char* path)
{
    std::string name(path);
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool corvanta_test::registerTest(const char* sourceFile, TestRun run)
{
    return registry().emplace(baseName(sourceFile), run).second;
}

QString corvanta_test::testName(const char* sourceFile)
{
    return QString::fromStdString(baseName(sourceFile));
}

int main(int argc, char** argv)
{
    const auto self = registry().find(baseName(argv[0]));
    if (self != registry().end())
        return self->second(argc, argv);
    if (argc > 1) {
        const auto named = registry().find(argv[1]);
        if (named != registry().end()) {
            std::vector<char*> rest { argv[0] };
            rest.insert(rest.end(), argv + 2, argv + argc);
            rest.push_back(nullptr);
            return named->second(argc - 1, rest.data());
        }
    }
    std::fprintf(stderr, "usage: %s TEST [Qt Test options]\ntests:\n", argv[0]);
    for (const auto& [name, run] : registry())
        std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}
