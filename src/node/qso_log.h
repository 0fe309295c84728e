// The QSO log: every connection's traffic, both ways, a line at a time with
// its GMT time, appended to a text file per station and GMT day,
// "CALL-YYYYMMDD.txt" in the log directory.
#pragma once

#include <map>
#include <string>

#include "node/tap.h"

class Node;

class QsoLog : public NodeTap {
public:
    // Logs to the directory dir (ending in "/"), which is made when needed.
    QsoLog(const Node& node, const std::string& dir);

    void tap_open(uint64_t now_ms, const std::string& call, const std::string& target) override;
    void tap_bytes(uint64_t now_ms, const std::string& call, bool from_station, const std::string& bytes) override;
    void tap_close(uint64_t now_ms, const std::string& call, bool by_station) override;

    // The file a station's lines go to on the GMT day of gmt_ms.
    std::string file_of(const std::string& call, int64_t gmt_ms) const;

private:
    // The part lines of a connection, each way, until their carriage return.
    struct Partial {
        std::string from_station;
        std::string to_station;
    };
    void write(const std::string& call, const std::string& text) const;

    const Node& node_;
    std::string dir_;
    std::map<std::string, Partial> partial_;
};
