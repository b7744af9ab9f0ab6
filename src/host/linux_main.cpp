// Host for this machine: finds the application module in the data folder beside the executable
// and hands it the command line. The module owns everything else.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string executableDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string exeDir = executableDir();
    if (exeDir.empty()) {
        std::fprintf(stderr, "Cannot find the program's own folder\n");
        return 1;
    }
    const std::string dataDir = exeDir + "/data";
    const std::string modulePath = dataDir + "/app.so";
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "Cannot load %s: %s\n", modulePath.c_str(), dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**, const char*);
    auto entry = reinterpret_cast<Entry>(dlsym(module, "corvanta_app_main"));
    if (!entry) {
        std::fprintf(stderr, "%s has no entry: %s\n", modulePath.c_str(), dlerror());
        return 1;
    }
    return entry(argc, argv, dataDir.c_str());
}
