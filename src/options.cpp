#include "options.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The default home: $VORN_HOME, else the XDG data directory "vorn".
std::string default_home() {
    if (const char* env = getenv("VORN_HOME"); env && *env) return env;
    if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vorn";
    const char* user = getenv("HOME");
    return std::string(user && *user ? user : ".") + "/.local/share/vorn";
}

std::string with_slash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// "C=/srv/files": a drive letter and the directory it stands for.
bool parse_drive(const std::string& text, std::pair<int, std::string>& out) {
    if (text.size() < 3 || text[1] != '=' || !isalpha(static_cast<unsigned char>(text[0]))) return false;
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(text.substr(2), ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) return false;
    out = {toupper(static_cast<unsigned char>(text[0])) - 'A', dir.lexically_normal().string()};
    return true;
}

// A whole number of at most digits digits, from 1 on; 0 for anything else.
int positive_number(const std::string& text, size_t digits) {
    bool number = !text.empty() && text.size() <= digits && text.find_first_not_of("0123456789") == std::string::npos;
    return number ? atoi(text.c_str()) : 0;
}

}  // namespace

bool parse_launch_options(const std::vector<std::string>& argv, LaunchOptions& out, std::string& error) {
    out = LaunchOptions{};
    std::string home;
    size_t i = 1;
    // The value after an option that takes one.
    auto value = [&](const std::string& option, std::string& into) {
        if (i + 1 >= argv.size()) {
            error = option + " needs a value";
            return false;
        }
        into = argv[++i];
        return true;
    };
    for (; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.rfind("--", 0) != 0) break;
        std::string v;
        if (a == "--home") {
            if (!value(a, home)) return false;
        } else if (a == "--init") {
            out.init = true;
        } else if (a == "--mono") {
            out.mono = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--help") {
            out.help = true;
        } else if (a == "--printer") {
            if (!value(a, out.printer)) return false;
        } else if (a == "--call") {
            if (!value(a, out.call)) return false;
        } else if (a == "--telnet") {
            if (!value(a, out.telnet)) return false;
        } else if (a == "--telnet-users") {
            if (!value(a, out.telnet_users)) return false;
        } else if (a == "--agw") {
            if (!value(a, out.agw)) return false;
        } else if (a == "--agw-port") {
            if (!value(a, v)) return false;
            out.agw_port = positive_number(v, 3);
            if (out.agw_port < 1) {
                error = "--agw-port wants a radio port number from 1, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--kiss") {
            if (!value(a, v)) return false;
            out.kiss.push_back(v);
        } else if (a == "--route") {
            if (!value(a, v)) return false;
            out.routes.push_back(v);
        } else if (a == "--notify") {
            if (!value(a, out.notify)) return false;
        } else if (a == "--qso-log") {
            out.qso_log = true;
        } else if (a == "--record") {
            if (!value(a, out.record)) return false;
        } else if (a == "--replay") {
            if (!value(a, out.replay)) return false;
        } else if (a == "--replay-speed") {
            if (!value(a, v)) return false;
            out.replay_speed = positive_number(v, 4);
            if (out.replay_speed < 1) {
                error = "--replay-speed wants a whole number from 1, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--drive") {
            std::pair<int, std::string> drive;
            if (!value(a, v)) return false;
            if (!parse_drive(v, drive)) {
                error = "--drive wants LETTER=DIRECTORY with an existing directory, not \"" + v + "\"";
                return false;
            }
            out.drives.push_back(drive);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    out.program_args.assign(argv.begin() + static_cast<long>(std::min(i, argv.size())), argv.end());
    // The home is held whole: the program's current directory is the home, so
    // a relative one would be taken below itself.
    out.home = with_slash(std::filesystem::absolute(home.empty() ? default_home() : home).lexically_normal().string());
    return true;
}

std::string launch_usage() {
    return "usage: vorn [LINUX OPTIONS] [PROGRAM OPTIONS]\n"
           "\n"
           "Linux options:\n"
           "  --home DIR        the station's home directory (else $VORN_HOME,\n"
           "                    else $XDG_DATA_HOME/vorn or ~/.local/share/vorn)\n"
           "  --init            make a home directory a station can start from (its\n"
           "                    folders, settings and texts), then stop\n"
           "  --call CALL       the station's callsign (else the first line of\n"
           "                    pms/vornpms.cfg)\n"
           "  --telnet [ADDR:]PORT  let stations connect with telnet (loopback unless\n"
           "                    ADDR is given, which needs --telnet-users)\n"
           "  --telnet-users FILE   callsigns with password hashes for telnet logins\n"
           "  --agw HOST[:PORT] reach the air through radio software's AGW port\n"
           "                    (direwolf, a soundmodem; port 8000 when left out)\n"
           "  --agw-port N      the radio port of the AGW server to use (default 1)\n"
           "  --kiss DEVICE[:BAUD][/N][,OPT=V...]  a KISS TNC on a serial line (9600\n"
           "                    baud when left out), or tcp:HOST:PORT for a KISS TCP\n"
           "                    port; /N its TNC port; options maxframe, paclen,\n"
           "                    retries, modulo, txdelay, persist, slottime, txtail,\n"
           "                    fullduplex (repeatable: radio ports 2, 3... after --agw)\n"
           "  --route CALL=HOST:PORT  \"C CALL\" connects to a telnet port, such as\n"
           "                    a BBS's (repeatable)\n"
           "  --notify COMMAND  run COMMAND (through /bin/sh) with an event's kind and\n"
           "                    text as $1 and $2: mail for the sysop, a page, a\n"
           "                    caller, a station new today, the radio lost or back\n"
           "  --qso-log         every connection's traffic into log/CALL-YYYYMMDD.txt\n"
           "  --record FILE     every byte each station sends and is sent, with times\n"
           "  --replay FILE     play a recording into the node as its stations\n"
           "  --replay-speed N  play it N times as fast (default 1)\n"
           "  --printer TARGET  the printer: a file to append to, or '|command'\n"
           "                    (default: printer.txt in the home directory)\n"
           "  --drive X=DIR     drive letter X stands for directory DIR (repeatable)\n"
           "  --mono            a monochrome screen (video mode 7)\n"
           "  --headless        no screen or keyboard: run unattended (prints the\n"
           "                    telnet address)\n"
           "  --help            this text\n"
           "\n"
           "Program options: -D debug, -W BIOS screen output, -C and -M write the\n"
           "colour or monochrome defaults, -S FILE start a script, -T FILE another\n"
           "settings file.\n";
}

std::string station_call(const LaunchOptions& options) {
    if (!options.call.empty()) return options.call;
    std::ifstream settings(options.home + "pms/vornpms.cfg");
    std::string line;
    if (std::getline(settings, line)) {
        while (!line.empty() && isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (!line.empty()) return line;
    }
    return "";
}
