// core_image_find PID SECRETS [DATA_DIR MASTER]: takes a gcore image of the running process PID and
// prints each secret of the file SECRETS that its memory or its threads' registers hold, one line
// each as describe() writes it. SECRETS has one piece a line, "name<TAB>piece"; the lines of one
// name are the pieces of one secret. With DATA_DIR, the data key and the password key of the vault
// there are sought too, unwrapped with the master password that the file MASTER holds.
// Exits 0 when none is found, 1 when some are, 2 when the image cannot be taken or searched, and 3
// when the process maps too much to take an image of.

#include "core_image.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sodium.h>
#include <stdexcept>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

std::vector<SoughtSecret> read_secrets(fs::path const& path)
{
    std::vector<SoughtSecret> secrets;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto const tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        auto const name = line.substr(0, tab);
        if (secrets.empty() || secrets.back().name != name)
            secrets.push_back({ name, {} });
        secrets.back().pieces.push_back(line.substr(tab + 1));
    }
    return secrets;
}

int run(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: core_image_find PID SECRETS [DATA_DIR MASTER]\n");
        return 2;
    }
    if (sodium_init() < 0)
        return 2;
    auto secrets = read_secrets(argv[2]);
    if (argc == 5) {
        std::ifstream in(argv[4]);
        std::string const master { std::istreambuf_iterator<char>(in), {} };
        auto keys = vault_key_secrets(argv[3], master);
        if (!keys) {
            std::fprintf(stderr, "%s\n", keys.error().c_str());
            return 2;
        }
        secrets.insert(secrets.end(), keys->begin(), keys->end());
    }
    char dir_template[] = "/tmp/core-image-XXXXXX";
    if (!::mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    fs::path const dir(dir_template);
    int status = 2;
    {
        auto const image = CoreImage::take(static_cast<pid_t>(std::stol(argv[1])), dir);
        if (!image) {
            std::fprintf(stderr, "%s\n", image.error().c_str());
            status = image.error().starts_with(CoreImage::too_large) ? 3 : 2;
        } else {
            auto const findings = image->find(secrets);
            std::fputs(describe(findings, secrets).c_str(), stdout);
            status = findings.empty() ? 0 : 1;
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
