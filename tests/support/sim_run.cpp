#include "sim_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char **environ;

std::string read_host_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_host_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

SimMachineFolder::SimMachineFolder() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/simrun-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data())) dir_ = name.data();
}

static int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

SimMachineFolder::~SimMachineFolder() {
    if (!dir_.empty()) nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string SimMachineFolder::host_path(const std::string &dos_path) const {
    std::string p = dos_path, drive = "C";
    if (p.size() >= 2 && p[1] == ':') {
        drive = std::string(1, (char)toupper((unsigned char)p[0]));
        p = p.substr(2);
    }
    while (!p.empty() && p[0] == '\\') p = p.substr(1);
    std::string host = dir_ + "/" + drive + "/";
    for (char c : p) host += c == '\\' ? '/' : (char)toupper((unsigned char)c);
    return host;
}

void SimMachineFolder::install_program(const std::string &dos_path) const {
    std::string host = host_path(dos_path);
    for (size_t slash = dir_.size() + 1; (slash = host.find('/', slash + 1)) != std::string::npos;)
        mkdir(host.substr(0, slash).c_str(), 0755);
    write_host_file(host, read_host_file(ERRSTASH_SIM_PROGRAM));
}

static std::string after(const std::string &line, const std::string &key) {
    return line.compare(0, key.size(), key) == 0 ? line.substr(key.size()) : std::string();
}

static void parse_report(SimRun *run) {
    std::istringstream in(run->report);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "  ") == 0) {
            std::string item = line.substr(2);
            if (section == "environment") {
                run->environment.push_back(item);
            } else if (section == "files") {
                size_t blank = item.rfind(' ');
                run->files[item.substr(0, blank)] = atol(item.c_str() + blank + 1);
            } else if (section == "table") {
                run->table.push_back(item);
            }
            continue;
        }
        std::string value;
        if (!(value = after(line, "exit code: ")).empty()) run->exit_code = atoi(value.c_str());
        if (!(value = after(line, "directories: ")).empty()) run->directories = value;
        if (!(value = after(line, "commands run: ")).empty())
            run->commands_run = (unsigned)atol(value.c_str());
        if (line.compare(0, 17, "program outputs: ") == 0) run->outputs = line.substr(17);
        if (!(value = after(line, "XMS reads: ")).empty())
            run->xms_reads = (unsigned)atol(value.c_str());
        if (!(value = after(line, "EMS reads: ")).empty())
            run->ems_reads = (unsigned)atol(value.c_str());
        if (!(value = after(line, "4DOS queries: ")).empty())
            run->four_dos_queries = (unsigned)atol(value.c_str());
        if (!(value = after(line, "4DOS state: ")).empty()) run->four_dos_state = value;
        if (!(value = after(line, "svarcom respawn: ")).empty()) run->svarcom_respawn = value;
        if (!(value = after(line, "table: ")).empty())
            run->table_count = value == "none" ? -1 : atoi(value.c_str());
        if (line == "memory: all freed") run->memory_freed = true;
        if (line.compare(0, 18, "environment tail: ") == 0) run->environment_tail = line.substr(18);
        section = line.substr(0, line.find_first_of(" :"));
    }
}

SimRun SimMachineFolder::run(const std::vector<std::string> &options,
                             const std::vector<std::string> &args,
                             const std::string &input) const {
    std::string report = dir_ + "/report.txt", in = dir_ + "/stdin.txt",
                out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
    write_host_file(in, input);
    remove(report.c_str());

    std::vector<std::string> words = {DOSSIM_PROGRAM, "--dir", dir_, "--report", report,
                                      "--program", ERRSTASH_SIM_PROGRAM};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    SimRun run;
    int status = 0;
    if (posix_spawn(&pid, DOSSIM_PROGRAM, &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);

    run.out = read_host_file(out);
    run.err = read_host_file(err);
    run.report = read_host_file(report);
    parse_report(&run);
    return run;
}

std::string program_path_of_length(size_t length) {
    const std::string name = "\\ERRSTASH.COM";
    std::string path = "C:";
    size_t rest = length - path.size() - name.size();
    char letter = 'A';
    while (rest > 0) {
        // A "\" and one to eight letters, never leaving a single character over.
        size_t part = rest <= 9 ? rest : rest - 9 == 1 ? 8 : 9;
        path += "\\" + std::string(part - 1, letter++);
        rest -= part;
    }
    return path + name;
}

void expect_refused_at_once(const SimRun &run, const SimMachineFolder &machine, const char *message) {
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.environment, std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"});
    EXPECT_EQ(run.commands_run, 0u);
    EXPECT_EQ(run.files.size(), 2u);
    EXPECT_EQ(read_host_file(machine.host_path("C:\\ERRSTASH.COM")), read_host_file(ERRSTASH_SIM_PROGRAM));
    EXPECT_TRUE(run.memory_freed);
}

void expect_44_read_at_once(const SimRun &run, const SimMachineFolder &machine) {
    EXPECT_EQ(run.out, "errorlevel=(44->45)");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_code, 45);
    EXPECT_EQ(run.environment, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "RESULT=44"}));
    EXPECT_EQ(run.commands_run, 0u);
    EXPECT_EQ(read_host_file(machine.host_path("C:\\ERRSTASH.COM")), read_host_file(ERRSTASH_SIM_PROGRAM));
    EXPECT_TRUE(run.memory_freed);
}
