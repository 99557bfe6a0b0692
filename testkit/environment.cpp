/*
 * File helpers and two scoped guards for the surroundings of a test. The guards change PATH and TZ
 * for the whole process and keep the earlier value for their destructors, so guards of one kind
 * must end in reverse order of their creation.
 */
#include "testkit/environment.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace testkit {

std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file inserts nothing and sets the fail bit on text, yet str() still gives "", which
    // stays distinct from nullopt.
    text << in.rdbuf();
    return text.str();
}

std::string make_folder(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

void remove_tree(const std::string& dir) {
    if (dir.empty()) return;
    chmod(dir.c_str(), 0700);  // a test may have taken its rights away
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::string child = dir + "/" + e->d_name;
            struct stat st {};
            // lstat looks at the link itself, so a link to a folder goes to unlink; stat would
            // send the walk into the link's target.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                remove_tree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

StandInDate::StandInDate(Path how) : dir_(make_folder("drv0960-date")) {
    if (dir_.empty()) return;
    const std::string script = dir_ + "/date";
    {
        // The inner scope closes the script before anything runs it, since a file still open for
        // writing can be refused execution. The newline is printed apart from the arguments, so a
        // run without arguments still logs a line.
        std::ofstream f(script);
        f << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '"
          << dir_
          << "/calls'\n"
             "printf '\\n' >> '"
          << dir_ << "/calls'\n";
    }
    chmod(script.c_str(), 0700);
    if (const char* path = std::getenv("PATH")) {
        had_path_ = true;
        saved_path_ = path;
    }
    const std::string rest = had_path_ ? saved_path_ : "/usr/bin:/bin";
    const std::string path = how == Path::Alone ? dir_ : dir_ + ":" + rest;
    setenv("PATH", path.c_str(), 1);
}

StandInDate::~StandInDate() {
    if (had_path_)
        setenv("PATH", saved_path_.c_str(), 1);
    else
        unsetenv("PATH");
    remove_tree(dir_);
}

std::vector<std::string> StandInDate::calls() const {
    std::vector<std::string> out;
    // Before the first run there is no log; the open fails and the list stays empty.
    std::ifstream f(dir_ + "/calls");
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
}

void StandInDate::forget() const { (void)std::remove((dir_ + "/calls").c_str()); }  // no calls yet: nothing to forget

TimeZone::TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
        had_previous_ = true;
        previous_ = old;
    }
    setenv("TZ", tz, 1);
    tzset();
}

TimeZone::~TimeZone() {
    // An empty TZ and an unset one can mean different zones, so the flag decides, not whether
    // previous_ is empty.
    if (had_previous_)
        setenv("TZ", previous_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace testkit
