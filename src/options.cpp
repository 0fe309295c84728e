#include "options.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The default home: $VORN_HOME, else the XDG data directory "vorn".
std::string default_home() {
    // A variable set to nothing counts as unset here and below. VORN_HOME is taken as the home
    // itself, while "vorn" is added below XDG_DATA_HOME.
    if (const char* env = getenv("VORN_HOME"); env && *env) return env;
    if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vorn";
    const char* user = getenv("HOME");
    // Without HOME this gives "./.local/share/vorn", which the parser then makes absolute from the
    // current directory.
    return std::string(user && *user ? user : ".") + "/.local/share/vorn";
}

std::string with_slash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// "C=/srv/files": a drive letter and the directory it stands for.
bool parse_drive(const std::string& text, std::pair<int, std::string>& out) {
    // The length test comes first so that text[0] and text[1] exist; "C=" is refused for having no
    // directory. The cast matters because isalpha is undefined for negative char values.
    if (text.size() < 3 || text[1] != '=' || !isalpha(static_cast<unsigned char>(text[0]))) return false;
    std::error_code ec;
    // The error_code forms report a failure instead of throwing, so a bad path ends as a refused
    // option.
    std::filesystem::path dir = std::filesystem::absolute(text.substr(2), ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return false;
    // Drives count from 0 for A, whatever the case: "c=/srv/files/../mail" gives 2 and
    // "/srv/mail".
    out = {toupper(static_cast<unsigned char>(text[0])) - 'A', dir.lexically_normal().string()};
    return true;
}

// A whole number of at most digits digits, from 1 on; 0 for anything else.
int positive_number(const std::string& text, size_t digits) {
    // Signs, blanks and decimal points all fail the digit test. The length limit also keeps the
    // number within what atoi can hold: with 3 digits "007" gives 7, while "1000" and "000" both
    // give 0, which callers take as bad.
    bool number = !text.empty() && text.size() <= digits && text.find_first_not_of("0123456789") == std::string::npos;
    return number ? atoi(text.c_str()) : 0;
}

// A whole number from 1 of at most digits digits into into; false, with
// what the option wants and the value in error, for anything else.
bool take_number(const std::string& v, size_t digits, int& into, const char* wants, std::string& error) {
    into = positive_number(v, digits);
    if (into >= 1) return true;
    error = std::string(wants) + ", not \"" + v + "\"";
    return false;
}

// Where the help lines of the usage text start; an option too long to leave
// room before it has its help on the lines below.
constexpr size_t USAGE_HELP_COLUMN = 20;

// One Linux option: its name, the placeholder of its value (none: a switch),
// its help lines for the usage text, and what it does with its value (false
// with the reason in error when the value is bad).
struct LaunchOption {
    const char* name;
    const char* value;
    const char* help;
    bool (*take)(const std::string& value, LaunchOptions& out, std::string& error);
};

// The options in the order the usage text lists them, their help lines cut
// to fit an 80-column terminal from USAGE_HELP_COLUMN on.
// clang-format off
const LaunchOption LAUNCH_OPTIONS[] = {
    {"--home", "DIR",
     "the station's home directory (else $VORN_HOME,\n"
     "else $XDG_DATA_HOME/vorn or ~/.local/share/vorn)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.home = v; return true; }},
    {"--init", nullptr,
     "make a home directory a station can start from (its\n"
     "folders, settings and texts), then stop",
     [](const std::string&, LaunchOptions& o, std::string&) { o.init = true; return true; }},
    {"--call", "CALL",
     "the station's callsign (else the first line of\n"
     "pms/vornpms.cfg)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.call = v; return true; }},
    {"--telnet", "[ADDR:]PORT",
     "let stations connect with telnet (loopback unless\n"
     "ADDR is given, which needs --telnet-users)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.telnet = v; return true; }},
    {"--telnet-users", "FILE",
     "callsigns with password hashes for telnet logins",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.telnet_users = v; return true; }},
    {"--agw", "HOST[:PORT]",
     "reach the air through radio software's AGW port\n"
     "(direwolf, a soundmodem; port 8000 when left out)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.agw = v; return true; }},
    {"--agw-port", "N",
     "the radio port of the AGW server to use (default 1)",
     [](const std::string& v, LaunchOptions& o, std::string& e) {
         return take_number(v, 3, o.agw_port, "--agw-port wants a radio port number from 1", e);
     }},
    {"--kiss", "DEVICE[:BAUD][/N][,OPT=V...]",
     "a KISS TNC on a serial line (9600 baud when left\n"
     "out), or tcp:HOST:PORT for a KISS TCP port; /N its TNC\n"
     "port; options maxframe, paclen, retries, modulo,\n"
     "txdelay, persist, slottime, txtail, fullduplex\n"
     "(repeatable: radio ports 2, 3... after --agw)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.kiss.push_back(v); return true; }},
    {"--route", "CALL=HOST:PORT",
     "\"C CALL\" connects to a telnet port, such as a BBS's\n"
     "(repeatable)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.routes.push_back(v); return true; }},
    {"--notify", "COMMAND",
     "run COMMAND (through /bin/sh) with an event's kind and\n"
     "text as $1 and $2: mail for the sysop, a page, a\n"
     "caller, a station new today, the radio lost or back",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.notify = v; return true; }},
    {"--qso-log", nullptr,
     "every connection's traffic into log/CALL-YYYYMMDD.txt",
     [](const std::string&, LaunchOptions& o, std::string&) { o.qso_log = true; return true; }},
    {"--record", "FILE",
     "every byte each station sends and is sent, with times",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.record = v; return true; }},
    {"--replay", "FILE",
     "play a recording into the node as its stations",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.replay = v; return true; }},
    {"--replay-speed", "N",
     "play it N times as fast (default 1)",
     [](const std::string& v, LaunchOptions& o, std::string& e) {
         return take_number(v, 4, o.replay_speed, "--replay-speed wants a whole number from 1", e);
     }},
    {"--printer", "TARGET",
     "the printer: a file to append to, or '|command'\n"
     "(default: printer.txt in the home directory)",
     [](const std::string& v, LaunchOptions& o, std::string&) { o.printer = v; return true; }},
    {"--drive", "X=DIR",
     "drive letter X stands for directory DIR (repeatable)",
     [](const std::string& v, LaunchOptions& o, std::string& e) {
         std::pair<int, std::string> drive;
         if (!parse_drive(v, drive)) {
             e = "--drive wants LETTER=DIRECTORY with an existing directory, not \"" + v + "\"";
             return false;
         }
         o.drives.push_back(drive);
         return true;
     }},
    {"--mono", nullptr,
     "a monochrome screen (video mode 7)",
     [](const std::string&, LaunchOptions& o, std::string&) { o.mono = true; return true; }},
    {"--headless", nullptr,
     "no screen or keyboard: run unattended (prints the\n"
     "telnet address)",
     [](const std::string&, LaunchOptions& o, std::string&) { o.headless = true; return true; }},
    {"--help", nullptr,
     "this text",
     [](const std::string&, LaunchOptions& o, std::string&) { o.help = true; return true; }},
};
// clang-format on

// The row of the option called name, or nullptr.
const LaunchOption* find_option(const std::string& name) {
    for (const LaunchOption& option : LAUNCH_OPTIONS)
        if (name == option.name) return &option;
    return nullptr;
}

// An option's lines of the usage text: the name and placeholder, the help
// lines beside them from USAGE_HELP_COLUMN on.
std::string usage_lines(const LaunchOption& option) {
    const std::string indent(USAGE_HELP_COLUMN, ' ');
    std::string text = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
    if (text.size() < USAGE_HELP_COLUMN) text.resize(USAGE_HELP_COLUMN, ' ');
    else text += "\n" + indent;
    for (const char* c = option.help; *c; ++c) text += *c == '\n' ? "\n" + indent : std::string(1, *c);
    return text + "\n";
}

}  // namespace

bool parse_launch_options(const std::vector<std::string>& argv, LaunchOptions& out, std::string& error) {
    out = LaunchOptions{};
    size_t i = 1;
    for (; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.rfind("--", 0) != 0) break;
        const LaunchOption* option = find_option(a);
        if (!option) {
            error = "unknown option " + a;
            return false;
        }
        if (option->value && i + 1 >= argv.size()) {
            error = a + " needs a value";
            return false;
        }
        if (!option->take(option->value ? argv[++i] : "", out, error)) return false;
    }
    out.program_args.assign(argv.begin() + static_cast<long>(std::min(i, argv.size())), argv.end());
    // The home is held whole: the program's current directory is the home, so
    // a relative one would be taken below itself.
    std::string home = out.home.empty() ? default_home() : out.home;
    out.home = with_slash(std::filesystem::absolute(home).lexically_normal().string());
    return true;
}

std::string launch_usage() {
    std::string text =
        "usage: vorn [LINUX OPTIONS] [PROGRAM OPTIONS]\n"
        "\n"
        "Linux options:\n";
    for (const LaunchOption& option : LAUNCH_OPTIONS) text += usage_lines(option);
    return text +
           "\n"
           "Program options: -D debug, -W BIOS screen output, -C and -M write the\n"
           "colour or monochrome defaults, -S FILE start a script, -T FILE another\n"
           "settings file.\n";
}

std::string station_call(const LaunchOptions& options) {
    // A callsign from --call is returned as typed, without the trimming that the settings line
    // gets.
    if (!options.call.empty()) return options.call;
    std::ifstream settings(options.home + "pms/vornpms.cfg");
    std::string line;
    // A file that is absent or empty fails here and gives the empty string.
    if (std::getline(settings, line)) {
        while (!line.empty() && isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        // Only the first line counts: when it is blank, later lines are not tried.
        if (!line.empty()) return line;
    }
    return "";
}
