// The AX.25 link layer in virtual time: two links of ours joined by a
// channel that can lose chosen frames, and a link against a scripted peer
// for the answers the standard prescribes. Time moves only when the test
// moves it, straight to the next timer or delivery.
#include "node/ax25.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

Callsign call(const std::string& text) {
    Callsign c;
    EXPECT_TRUE(callsign_parse(text, c)) << text;
    return c;
}

// What a link gave the layers around it.
struct Recorder : Ax25User {
    std::vector<Ax25Frame> sent;
    std::string data;
    int ups = 0;
    std::string down;  // why the link went down, once it has
    std::function<void(const Ax25Frame&)> on_send;

    void ax25_send(const Ax25Frame& f) override {
        sent.push_back(f);
        if (on_send) on_send(f);
    }
    void ax25_connected() override { ++ups; }
    void ax25_data(const std::string& d) override { data += d; }
    void ax25_disconnected(const char* why) override { down = why; }
};

std::string pattern(size_t n, int seed) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
    return s;
}

// Two links, A (G0ABC) and B (G4DEF), on a channel that delivers a frame
// CHANNEL_MS after it was sent, unless drop says it is lost.
class Ax25PairTest : public ::testing::Test {
protected:
    static constexpr uint64_t CHANNEL_MS = 100;

    struct InFlight {
        uint64_t due;
        bool to_b;
        Ax25Frame frame;
    };

    void make(const Ax25Settings& sa, const Ax25Settings& sb, const std::vector<Callsign>& digis = {}) {
        a = std::make_unique<Ax25Link>(ra, sa, call("G0ABC"), call("G4DEF"), digis);
        std::vector<Callsign> back(digis.rbegin(), digis.rend());
        b = std::make_unique<Ax25Link>(rb, sb, call("G4DEF"), call("G0ABC"), back);
        ra.on_send = [this](const Ax25Frame& f) { carry(f, true); };
        rb.on_send = [this](const Ax25Frame& f) { carry(f, false); };
    }

    // The channel: a frame through the encoder and decoder, as on the air.
    void carry(const Ax25Frame& f, bool to_b) {
        ++counts[to_b][static_cast<int>(f.type)];
        if (drop && drop(f, to_b)) return;
        Ax25Frame heard;
        ASSERT_TRUE(ax25_decode(ax25_encode(f), f.mod128, heard));
        air.push_back({now, to_b, heard});
    }

    // Runs until done or until nothing is left to happen, at most limit_ms.
    bool run_until(const std::function<bool()>& done, uint64_t limit_ms = 3600 * 1000) {
        uint64_t end = now + limit_ms;
        for (int guard = 0; guard < 1000000; ++guard) {
            if (done()) return true;
            uint64_t next = std::min(a->next_due(), b->next_due());
            if (!air.empty()) next = std::min(next, air.front().due + CHANNEL_MS);
            if (next == PC_NEVER || next > end) return done();
            now = std::max(now, next);
            if (!air.empty() && air.front().due + CHANNEL_MS <= now) {
                InFlight f = air.front();
                air.pop_front();
                (f.to_b ? *b : *a).receive(f.frame, now);
            }
            a->tick(now);
            b->tick(now);
            if (feed_a) feed_a();
            if (feed_b) feed_b();
        }
        return false;
    }

    void connect() {
        a->connect(now);
        ASSERT_TRUE(run_until([&] { return ra.ups == 1 && rb.ups == 1; }));
    }

    // Offers the links what is left of their text as they take it.
    void exchange(const std::string& to_b, const std::string& to_a) {
        size_t at_a = 0, at_b = 0;
        feed_a = [&, to_b] { at_a += a->send(to_b.substr(at_a), now); };
        feed_b = [&, to_a] { at_b += b->send(to_a.substr(at_b), now); };
        feed_a();
        feed_b();
        EXPECT_TRUE(run_until([&] { return rb.data.size() >= to_b.size() && ra.data.size() >= to_a.size(); }));
        feed_a = feed_b = nullptr;
        EXPECT_EQ(rb.data, to_b);
        EXPECT_EQ(ra.data, to_a);
    }

    int count(bool to_b, Ax25Type t) const { return counts[to_b][static_cast<int>(t)]; }

    Recorder ra, rb;
    std::unique_ptr<Ax25Link> a, b;
    std::deque<InFlight> air;
    std::function<bool(const Ax25Frame&, bool)> drop;
    std::function<void()> feed_a, feed_b;
    int counts[2][16] = {};
    uint64_t now = 1000;
};

TEST_F(Ax25PairTest, ConnectsExchangesAcrossSequenceWrapBothWaysAndDisconnects) {
    struct Case {
        bool mod128;
        unsigned maxframe;
    };
    for (Case c : {Case{false, 4}, Case{false, 7}, Case{true, 4}, Case{true, 40}}) {
        SCOPED_TRACE(std::string(c.mod128 ? "mod 128, k " : "mod 8, k ") + std::to_string(c.maxframe));
        Ax25Settings s;
        s.mod128 = c.mod128;
        s.maxframe = c.maxframe;
        ra = Recorder{};
        rb = Recorder{};
        make(s, s);
        connect();
        EXPECT_EQ(a->mod128(), c.mod128);
        EXPECT_EQ(b->mod128(), c.mod128);
        // 40 KB each way: over 300 frames, past every sequence number.
        exchange(pattern(40000, 1), pattern(40000, 2));
        a->disconnect(now);
        ASSERT_TRUE(run_until([&] { return !ra.down.empty() && !rb.down.empty(); }));
        EXPECT_EQ(a->state(), Ax25Link::DISCONNECTED);
        EXPECT_EQ(b->state(), Ax25Link::DISCONNECTED);
    }
}

TEST_F(Ax25PairTest, TheCalledSideCanEndTheLink) {
    make({}, {});
    connect();
    b->disconnect(now);
    ASSERT_TRUE(run_until([&] { return !ra.down.empty(); }));
    EXPECT_EQ(ra.down, "disconnected by the remote station");
}

TEST_F(Ax25PairTest, WindowAndPaclenAreKept) {
    Ax25Settings s;
    s.maxframe = 3;
    s.paclen = 50;
    make(s, {});
    connect();
    size_t before = ra.sent.size();
    a->send(pattern(1000, 3), now);
    int in_flight = 0;
    for (size_t i = before; i < ra.sent.size(); ++i) {
        if (ra.sent[i].type != Ax25Type::I) continue;
        ++in_flight;
        EXPECT_EQ(ra.sent[i].info.size(), 50u);
    }
    EXPECT_EQ(in_flight, 3);
    EXPECT_TRUE(run_until([&] { return rb.data.size() == 1000; }));
}

// Frames lost on the way: each kind is recovered, and the data arrives whole
// and in order.
TEST_F(Ax25PairTest, LostFramesAreRecovered) {
    struct Case {
        const char* what;
        std::function<bool(const Ax25Frame&, bool)> lose;  // called for every frame sent
        Ax25Type recovery;                                 // what B or A must have sent to recover
        bool recovery_to_b;
    };
    int n = 0;  // frames lost: one of each case
    auto once = [&](bool match) { return match && n == 0 && ++n == 1; };
    const Case cases[] = {
        // The second I frame of a window: B sees the third out of order.
        {"an I frame within a window",
         [&](const Ax25Frame& f, bool to_b) { return once(to_b && f.type == Ax25Type::I && f.ns == 1); }, Ax25Type::REJ,
         false},
        // The last of a window: nothing follows it, so only T1 finds it.
        {"the last I frame of a window",
         [&](const Ax25Frame& f, bool to_b) { return once(to_b && f.type == Ax25Type::I && f.ns == 3); }, Ax25Type::RR,
         true},
        // B's acknowledgement: A polls when T1 runs out.
        {"an RR", [&](const Ax25Frame& f, bool to_b) { return once(!to_b && f.type == Ax25Type::RR); }, Ax25Type::RR,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ra = Recorder{};
        rb = Recorder{};
        std::memset(counts, 0, sizeof counts);
        n = 0;
        drop = nullptr;
        make({}, {});
        connect();
        int polls_before = count(c.recovery_to_b, c.recovery);
        drop = c.lose;
        std::string text = pattern(4 * 128, 5);
        a->send(text, now);
        ASSERT_TRUE(run_until([&] { return rb.data.size() == text.size(); }, 120 * 1000));
        EXPECT_EQ(rb.data, text);
        ASSERT_TRUE(run_until([&] { return a->unacked() == 0; }, 120 * 1000));
        EXPECT_EQ(n, 1) << "the frame was never lost";
        EXPECT_GT(count(c.recovery_to_b, c.recovery), polls_before);
        EXPECT_EQ(a->state(), Ax25Link::CONNECTED);
    }
}

TEST_F(Ax25PairTest, ABusyReceiverHoldsTheSenderUntilItHasRoom) {
    make({}, {});
    connect();
    b->set_busy(true, now);
    std::string text = pattern(2000, 6);
    size_t at = 0;
    feed_a = [&] { at += a->send(text.substr(at), now); };
    feed_a();
    // While busy, B takes nothing, however long A waits and polls.
    run_until([] { return false; }, 60 * 1000);
    EXPECT_LT(rb.data.size(), 1000u);
    EXPECT_EQ(a->state() == Ax25Link::CONNECTED || a->state() == Ax25Link::TIMER_RECOVERY, true);
    b->set_busy(false, now);
    ASSERT_TRUE(run_until([&] { return rb.data.size() == text.size(); }));
    EXPECT_EQ(rb.data, text);
    EXPECT_GT(count(false, Ax25Type::RNR), 0);
}

TEST_F(Ax25PairTest, ADigipeatedPathScalesTheFirstT1AndIsCarried) {
    make({}, {}, {call("G1AAA"), call("G2BBB")});
    Ax25Link direct(ra, {}, call("G0ABC"), call("G4DEF"), {});
    EXPECT_EQ(a->t1v(), 5 * direct.t1v());
    connect();
    ASSERT_FALSE(ra.sent.empty());
    ASSERT_EQ(ra.sent[0].digis.size(), 2u);
    EXPECT_EQ(callsign_text(ra.sent[0].digis[0].call), "G1AAA");
    EXPECT_EQ(callsign_text(rb.sent[0].digis[0].call), "G2BBB");
}

TEST_F(Ax25PairTest, T1FollowsTheRoundTrip) {
    make({}, {});
    connect();
    uint64_t first = a->t1v();
    for (int i = 0; i < 20; ++i) {
        a->send("x", now);
        ASSERT_TRUE(run_until([&] { return a->unacked() == 0; }));
    }
    // The round trip here is two channel delays and B's T2: far below the
    // first guess, which T1 comes down from.
    EXPECT_LT(a->t1v(), first / 2);
    EXPECT_GE(a->t1v(), 2 * (2 * CHANNEL_MS + AX25_T2_MS) * 9 / 10);
}

// ---- Against a scripted peer -----------------------------------------------------------

class Ax25LinkTest : public ::testing::Test {
protected:
    void SetUp() override { make({}); }

    void make(const Ax25Settings& s) {
        rec = Recorder{};
        link = std::make_unique<Ax25Link>(rec, s, call("G0ABC"), call("G4DEF"), std::vector<Callsign>{});
    }

    // A frame from the peer.
    void peer(Ax25Type type, bool command, bool pf, uint8_t nr = 0, uint8_t ns = 0, const std::string& info = "") {
        Ax25Frame f;
        f.dest = call("G0ABC");
        f.src = call("G4DEF");
        f.type = type;
        f.command = command;
        f.pf = pf;
        f.nr = nr;
        f.ns = ns;
        f.info = info;
        f.mod128 = link->mod128();
        link->receive(f, now);
    }

    // The frames sent since the last look, as their monitor text.
    std::string sent() {
        std::string out;
        for (size_t i = seen; i < rec.sent.size(); ++i) {
            std::string line = ax25_monitor_lines(rec.sent[i], 1);
            out += line.substr(line.find('<'), line.find('>', line.find('<')) - line.find('<') + 1);
        }
        seen = rec.sent.size();
        return out;
    }

    // Moves time to the next timer and runs it.
    void next_timer() {
        ASSERT_NE(link->next_due(), PC_NEVER);
        now = link->next_due();
        link->tick(now);
    }

    // Connected by the peer's SABM.
    void accept() {
        peer(Ax25Type::SABM, true, true);
        ASSERT_EQ(sent(), "<UA F>");
    }

    Recorder rec;
    std::unique_ptr<Ax25Link> link;
    size_t seen = 0;
    uint64_t now = 1000;
};

TEST_F(Ax25LinkTest, AnsweredWithDmTheConnectFails) {
    link->connect(now);
    EXPECT_EQ(sent(), "<SABM P>");
    peer(Ax25Type::DM, false, true);
    EXPECT_EQ(link->state(), Ax25Link::DISCONNECTED);
    EXPECT_EQ(rec.down, "busy (DM)");
    EXPECT_EQ(rec.ups, 0);
    EXPECT_EQ(link->next_due(), PC_NEVER);
}

TEST_F(Ax25LinkTest, NoAnswerEndsAfterN2RetriesEachLongerThanTheLast) {
    Ax25Settings s;
    s.retries = 3;
    make(s);
    link->connect(now);
    std::vector<uint64_t> gaps;
    uint64_t last = now;
    while (rec.down.empty()) {
        next_timer();
        gaps.push_back(now - last);
        last = now;
    }
    EXPECT_EQ(sent(), "<SABM P><SABM P><SABM P><SABM P>");
    EXPECT_EQ(rec.down, "no answer");
    ASSERT_EQ(gaps.size(), 4u);
    EXPECT_LT(gaps[0], gaps[1]);
    EXPECT_LT(gaps[1], gaps[2]);
}

TEST_F(Ax25LinkTest, T3PollsASilentPeerAndN2PollsEndIt) {
    Ax25Settings s;
    s.retries = 2;
    make(s);
    accept();
    next_timer();
    EXPECT_EQ(now, 1000 + AX25_T3_MS);
    EXPECT_EQ(sent(), "<RR R0 P>");
    EXPECT_EQ(link->state(), Ax25Link::TIMER_RECOVERY);
    // Answered, the link is quiet again until the next T3.
    peer(Ax25Type::RR, false, true);
    EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
    next_timer();
    EXPECT_EQ(sent(), "<RR R0 P>");
    // After the T3 poll, N2 more on T1, then the link is given up.
    next_timer();
    next_timer();
    next_timer();
    EXPECT_EQ(sent(), "<RR R0 P><RR R0 P><DM>");
    EXPECT_EQ(rec.down, "retried out");
}

TEST_F(Ax25LinkTest, APollIsAnsweredAtOnceAndIFramesWithinT2) {
    accept();
    peer(Ax25Type::RR, true, true);
    EXPECT_EQ(sent(), "<RR R0 F>");
    peer(Ax25Type::I, true, false, 0, 0, "one");
    peer(Ax25Type::I, true, false, 0, 1, "two");
    EXPECT_EQ(sent(), "");
    next_timer();
    EXPECT_EQ(sent(), "<RR R2>");
    EXPECT_EQ(rec.data, "onetwo");
    peer(Ax25Type::I, true, true, 0, 2, "three");
    EXPECT_EQ(sent(), "<RR R3 F>");
}

TEST_F(Ax25LinkTest, AnOutOfSequenceIFrameIsRejectedOnce) {
    accept();
    peer(Ax25Type::I, true, false, 0, 1, "two");
    peer(Ax25Type::I, true, false, 0, 2, "three");
    EXPECT_EQ(sent(), "<REJ R0>");
    peer(Ax25Type::I, true, false, 0, 0, "one");
    EXPECT_EQ(rec.data, "one");
}

// A TNC sends a window far slower than it is handed one, so T1 can run out
// while the peer's acknowledgement is on its way. The answer to the poll
// then says which frames to send again: only those sent before the poll
// that it does not acknowledge, never the window that went after it.
TEST_F(Ax25LinkTest, APollAnsweredSendsAgainOnlyWhatWentBeforeThePoll) {
    struct Case {
        uint8_t acked_before_answer;  // N(R) of an RR that overtakes the poll's answer (0: none)
        uint8_t answer_nr;            // N(R) of the answer to the poll
        const char* again;            // what goes again
    };
    const Case cases[] = {
        {4, 4, ""},                                      // the first window was in, the second is on its way
        {4, 6, ""},                                      // part of the second window is in too
        {0, 2, "<I S2 R0><I S3 R0><I S4 R0><I S5 R0>"},  // the first window's last two lost; the window moves on
        {0, 0, "<I S0 R0><I S1 R0><I S2 R0><I S3 R0>"},  // nothing came through
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.again);
        make({});
        seen = 0;
        accept();
        link->send(pattern(8 * 128, 1), now);
        EXPECT_EQ(sent(), "<I S0 R0><I S1 R0><I S2 R0><I S3 R0>");
        next_timer();
        EXPECT_EQ(sent(), "<RR R0 P>");
        if (c.acked_before_answer) {
            peer(Ax25Type::RR, false, false, c.acked_before_answer);
            EXPECT_EQ(sent(), "<I S4 R0><I S5 R0><I S6 R0><I S7 R0>");
        }
        peer(Ax25Type::RR, false, true, c.answer_nr);
        EXPECT_EQ(sent(), c.again);
        EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
        EXPECT_NE(link->next_due(), PC_NEVER);  // T1 runs for what is still out
    }
}

TEST_F(Ax25LinkTest, ASecondSabmResetsTheLiveLinkWithoutANewConnect) {
    accept();
    link->send("abc", now);
    EXPECT_EQ(sent(), "<I S0 R0>");
    peer(Ax25Type::SABM, true, true);
    EXPECT_EQ(sent(), "<UA F>");
    EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
    EXPECT_EQ(rec.ups, 1);
    EXPECT_EQ(link->unacked(), 0u);
    link->send("d", now);
    EXPECT_EQ(sent(), "<I S0 R0>");
}

TEST_F(Ax25LinkTest, FrmrOnALiveLinkSetsItUpAgain) {
    accept();
    peer(Ax25Type::FRMR, false, false);
    EXPECT_EQ(sent(), "<SABM P>");
    EXPECT_EQ(link->state(), Ax25Link::AWAITING_CONNECTION);
    peer(Ax25Type::UA, false, true);
    EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
    EXPECT_EQ(rec.ups, 1);
    EXPECT_TRUE(rec.down.empty());
}

TEST_F(Ax25LinkTest, AVersion2StationAnsweringSabmeWithFrmrIsAskedWithSabm) {
    Ax25Settings s;
    s.mod128 = true;
    make(s);
    link->connect(now);
    EXPECT_EQ(sent(), "<SABME P>");
    peer(Ax25Type::FRMR, false, true);
    EXPECT_EQ(sent(), "<SABM P>");
    peer(Ax25Type::UA, false, true);
    EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
    EXPECT_FALSE(link->mod128());
}

TEST_F(Ax25LinkTest, AnImpossibleNrSetsTheLinkUpAgain) {
    accept();
    peer(Ax25Type::RR, false, false, 5);
    EXPECT_EQ(sent(), "<SABM P>");
    EXPECT_EQ(link->state(), Ax25Link::AWAITING_CONNECTION);
}

TEST_F(Ax25LinkTest, UnknownControlFieldsAreAnsweredWithFrmr) {
    accept();
    peer(Ax25Type::UNKNOWN, true, false);
    EXPECT_EQ(sent(), "<FRMR>");
    EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
}

TEST_F(Ax25LinkTest, XidIsAnsweredWithOurParametersAndTestEchoed) {
    peer(Ax25Type::SABME, true, true);
    ASSERT_EQ(sent(), "<UA F>");
    peer(Ax25Type::XID, true, true);
    ASSERT_EQ(rec.sent.size(), 2u);
    const Ax25Frame& xid = rec.sent[1];
    EXPECT_EQ(xid.type, Ax25Type::XID);
    EXPECT_FALSE(xid.command);
    // Format and group, then classes of procedures (balanced, half duplex)
    // and the optional functions with modulo 128 and implicit reject.
    ASSERT_GE(xid.info.size(), 14u);
    EXPECT_EQ(xid.info.substr(0, 2), "\x82\x80");
    EXPECT_EQ(static_cast<size_t>(xid.info[3]), xid.info.size() - 4);
    EXPECT_EQ(xid.info.substr(4, 9), std::string("\x02\x02\x21\x00\x03\x03\x82\xA8\x02", 9));
    EXPECT_EQ(link->state(), Ax25Link::CONNECTED);
    seen = rec.sent.size();
    peer(Ax25Type::TEST, true, true, 0, 0, "ping");
    ASSERT_EQ(sent(), "<TEST F>");
    EXPECT_EQ(rec.sent.back().info, "ping");
}

TEST_F(Ax25LinkTest, WithoutALinkDiscAndPollsGetDm) {
    peer(Ax25Type::DISC, true, true);
    peer(Ax25Type::RR, true, true);
    peer(Ax25Type::I, true, false, 0, 0, "x");
    EXPECT_EQ(sent(), "<DM F><DM F>");
    EXPECT_EQ(rec.data, "");
}

TEST_F(Ax25LinkTest, ThePeersDiscEndsTheLink) {
    accept();
    peer(Ax25Type::DISC, true, true);
    EXPECT_EQ(sent(), "<UA F>");
    EXPECT_EQ(rec.down, "disconnected by the remote station");
    EXPECT_EQ(link->next_due(), PC_NEVER);
}

}  // namespace
