// LZHUF as BBSs use it for compressed forwarding, written from the public
// description of the algorithm: the sliding window, the code of match
// positions (their upper six bits by a fixed table, the lower five or six
// as they stand) and the adaptive Huffman tree of literals and match
// lengths, which both ends grow in step. The match finder (hash chains) and
// the parse (the fewest bits, a stretch at a time) are our own; any match
// the window holds decodes the same.
#include "forward/lzhuf.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/bytes.h"

namespace {

constexpr int WINDOW = 2048;                          // the ring buffer
constexpr int LOOKAHEAD = 60;                         // the longest match
constexpr int THRESHOLD = 2;                          // matches are longer than this
constexpr int MAX_DISTANCE = WINDOW - LOOKAHEAD;      // how far back a match may start
constexpr int SYMBOLS = 256 - THRESHOLD + LOOKAHEAD;  // literals, then match lengths 3 to 60
constexpr int TABLE = SYMBOLS * 2 - 1;                // leaves and inner nodes
constexpr int ROOT = TABLE - 1;
constexpr uint32_t MAX_FREQ = 0x8000;  // the tree is halved when the root reaches it

// The code of the upper six bits of a match position: its length in bits
// and the code, left-aligned in a byte.
constexpr uint8_t POSITION_LENGTH[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
constexpr uint8_t POSITION_CODE[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

// The decoding side of that table: for every first byte of the code, the
// upper six bits it stands for and the code's length.
struct position_entry {
    uint8_t upper;
    uint8_t length;
};
constexpr std::array<position_entry, 256> position_decoding() {
    std::array<position_entry, 256> table{};
    for (int upper = 0; upper < 64; ++upper) {
        int spare = 8 - POSITION_LENGTH[upper];
        for (int low = 0; low < (1 << spare); ++low)
            table[static_cast<size_t>(POSITION_CODE[upper] | low)] = {static_cast<uint8_t>(upper),
                                                                      POSITION_LENGTH[upper]};
    }
    return table;
}
constexpr std::array<position_entry, 256> POSITION_DECODING = position_decoding();

// The adaptive Huffman tree: node frequencies in ascending order (one
// sentinel above the root), each node's parent, each inner node's first
// child (a leaf holds its symbol plus TABLE).
struct huffman {
    uint32_t freq[TABLE + 1] = {};
    int parent[TABLE + SYMBOLS] = {};
    int child[TABLE] = {};
};

// The tree both ends start from: every symbol seen once.
void huffman_start(huffman& h) {
    for (int i = 0; i < SYMBOLS; ++i) {
        h.freq[i] = 1;
        h.child[i] = i + TABLE;
        h.parent[i + TABLE] = i;
    }
    for (int i = 0, j = SYMBOLS; j <= ROOT; i += 2, ++j) {
        h.freq[j] = h.freq[i] + h.freq[i + 1];
        h.child[j] = i;
        h.parent[i] = h.parent[i + 1] = j;
    }
    h.freq[TABLE] = 0xFFFF;
    h.parent[ROOT] = 0;
}

// Halves every leaf's frequency and builds the tree again, when the root's
// frequency would grow too large.
void huffman_rebuild(huffman& h) {
    int j = 0;
    for (int i = 0; i < TABLE; ++i)
        if (h.child[i] >= TABLE) {
            h.freq[j] = (h.freq[i] + 1) / 2;
            h.child[j] = h.child[i];
            ++j;
        }
    for (int i = 0, n = SYMBOLS; n < TABLE; i += 2, ++n) {
        uint32_t f = h.freq[i] + h.freq[i + 1];
        int k = n - 1;
        while (f < h.freq[k]) --k;
        ++k;
        for (int m = n; m > k; --m) {
            h.freq[m] = h.freq[m - 1];
            h.child[m] = h.child[m - 1];
        }
        h.freq[k] = f;
        h.child[k] = i;
    }
    for (int i = 0; i < TABLE; ++i) {
        int k = h.child[i];
        h.parent[k] = i;
        if (k < TABLE) h.parent[k + 1] = i;
    }
}

// Counts one more of a symbol, swapping nodes up the tree to keep the
// frequencies in order.
void huffman_update(huffman& h, int symbol) {
    if (h.freq[ROOT] == MAX_FREQ) huffman_rebuild(h);
    int c = h.parent[symbol + TABLE];
    do {
        uint32_t k = ++h.freq[c];
        int l = c + 1;
        if (k > h.freq[l]) {
            while (k > h.freq[++l]) {
            }
            --l;
            h.freq[c] = h.freq[l];
            h.freq[l] = k;
            int i = h.child[c];
            h.parent[i] = l;
            if (i < TABLE) h.parent[i + 1] = l;
            int j = h.child[l];
            h.child[l] = i;
            h.parent[j] = c;
            if (j < TABLE) h.parent[j + 1] = c;
            h.child[c] = j;
            c = l;
        }
    } while ((c = h.parent[c]) != 0);
}

// ---- Bits ------------------------------------------------------------------------------

// Bits into bytes, the first bit the highest of its byte.
struct bit_writer {
    std::string bytes;
    int used = 8;  // bits of the last byte in use

    void put(bool bit) {
        if (used == 8) {
            bytes += '\0';
            used = 0;
        }
        if (bit) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> used));
        ++used;
    }
    // The top count bits of a left-aligned 16-bit code.
    void put_code(int count, unsigned code) {
        for (int i = 0; i < count; ++i) put((code >> (15 - i)) & 1);
    }
};

// Bits from bytes; past the end it reads zeros and notes that it ran out.
struct bit_reader {
    const std::string& bytes;
    size_t at;
    size_t bit = 0;
    bool overrun = false;

    int get() {
        size_t byte = at + bit / 8;
        if (byte >= bytes.size()) {
            overrun = true;
            return 0;
        }
        int b = (static_cast<uint8_t>(bytes[byte]) >> (7 - bit % 8)) & 1;
        ++bit;
        return b;
    }
    int get_byte() {
        int b = 0;
        for (int i = 0; i < 8; ++i) b = (b << 1) | get();
        return b;
    }
};

// ---- Symbols ---------------------------------------------------------------------------

// A symbol's path from the root, then the tree counts it.
void encode_symbol(huffman& h, bit_writer& out, int symbol) {
    std::vector<bool> path;
    for (int k = h.parent[symbol + TABLE]; k != ROOT; k = h.parent[k]) path.push_back(k & 1);
    for (size_t i = path.size(); i-- > 0;) out.put(path[i]);
    huffman_update(h, symbol);
}

int decode_symbol(huffman& h, bit_reader& in) {
    int c = h.child[ROOT];
    while (c < TABLE) c = h.child[c + in.get()];
    c -= TABLE;
    huffman_update(h, c);
    return c;
}

// A match position (its distance back, less one): the upper six bits by
// the table, the lower six as they stand.
void encode_position(bit_writer& out, unsigned position) {
    unsigned upper = position >> 6;
    out.put_code(POSITION_LENGTH[upper], static_cast<unsigned>(POSITION_CODE[upper]) << 8);
    out.put_code(6, (position & 0x3F) << 10);
}

unsigned decode_position(bit_reader& in) {
    unsigned first = static_cast<unsigned>(in.get_byte());
    position_entry e = POSITION_DECODING[first];
    unsigned bits = first;
    for (int i = 2; i < e.length; ++i) bits = (bits << 1) | static_cast<unsigned>(in.get());
    return (static_cast<unsigned>(e.upper) << 6) | (bits & 0x3F);
}

// ---- Matches ---------------------------------------------------------------------------

constexpr int HASH_SIZE = 4096;
constexpr int CHAIN_LIMIT = 256;  // candidates tried at one position

// A match: its length and its distance back.
struct match {
    int length;
    int distance;
};

// Every position's matches, found through chains of the earlier positions
// that share a three-byte hash: for each position the nearest match of
// every length, as a list of longer and longer (and farther) matches, the
// last the longest the window holds. A match of a length between two of
// the list's is taken at the longer one's distance.
struct match_table {
    std::vector<match> all;
    std::vector<size_t> first;  // position i's matches are all[first[i]] to all[first[i + 1]]

    explicit match_table(const std::string& text) : first(text.size() + 1, 0) {
        std::vector<int> head(HASH_SIZE, -1), previous(text.size(), -1);
        auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(text[i])); };
        for (size_t at = 0; at < text.size(); ++at) {
            first[at] = all.size();
            if (at + 3 > text.size()) continue;
            size_t h = ((byte(at) << 8) ^ (byte(at + 1) << 4) ^ byte(at + 2)) & (HASH_SIZE - 1);
            add_matches(text, at, head[h], previous);
            previous[at] = head[h];
            head[h] = static_cast<int>(at);
        }
        first[text.size()] = all.size();
    }

    void add_matches(const std::string& text, size_t at, int chain, const std::vector<int>& previous) {
        int most = static_cast<int>(std::min<size_t>(LOOKAHEAD, text.size() - at)), longest = THRESHOLD;
        int tries = CHAIN_LIMIT;
        for (int p = chain; p >= 0 && tries-- > 0; p = previous[static_cast<size_t>(p)]) {
            int d = static_cast<int>(at) - p;
            if (d > MAX_DISTANCE) break;
            int n = 0;
            auto from = static_cast<size_t>(p);
            while (n < most && text[from + static_cast<size_t>(n)] == text[at + static_cast<size_t>(n)]) ++n;
            if (n <= longest) continue;
            all.push_back({n, d});
            longest = n;
            if (n == most) break;
        }
    }
};

// ---- The parse ---------------------------------------------------------------------------

// How the text is cut into literals and matches: a stretch at a time, the
// cheapest cut of the stretch in the bits the tree gives each symbol as it
// stands when the stretch begins (a match may run past the stretch's end).
// Longest-first would spend a match's position code on a long match where
// two cheaper ones or a literal and a near match cost fewer bits; this way
// the code of English mail is about 2.5% smaller.
constexpr size_t STRETCH = 64;

// The bits of every symbol's code in the tree as it stands.
std::array<int, SYMBOLS> symbol_bits(const huffman& h) {
    std::array<int, SYMBOLS> bits{};
    for (int symbol = 0; symbol < SYMBOLS; ++symbol)
        for (int k = h.parent[symbol + TABLE]; k != ROOT; k = h.parent[k]) ++bits[static_cast<size_t>(symbol)];
    return bits;
}

int position_bits(int distance) { return POSITION_LENGTH[(distance - 1) >> 6] + 6; }

// The cheapest cut of the text from at to last in the tree h: each
// position's step (a literal's length of 1, or a match) such that the bits
// from there to last are fewest.
std::vector<match> cheapest_steps(const std::string& text, const match_table& matches, const huffman& h, size_t at,
                                  size_t last) {
    std::array<int, SYMBOLS> symbol = symbol_bits(h);
    std::vector<match> step(last - at, match{1, 0});
    std::vector<int> bits(last - at + 1, 0);
    for (size_t i = last; i-- > at;) {
        size_t r = i - at;
        bits[r] = bits[r + 1] + symbol[static_cast<uint8_t>(text[i])];
        int shorter = THRESHOLD;
        for (size_t m = matches.first[i]; m < matches.first[i + 1]; ++m) {
            match found = matches.all[m];
            int reach = std::min(found.length, static_cast<int>(last - i));
            for (int length = shorter + 1; length <= reach; ++length) {
                int cost = bits[r + static_cast<size_t>(length)] +
                           symbol[static_cast<size_t>(255 - THRESHOLD + length)] + position_bits(found.distance);
                if (cost < bits[r]) {
                    bits[r] = cost;
                    step[r] = {length, found.distance};
                }
            }
            shorter = found.length;
        }
    }
    return step;
}

}  // namespace

uint16_t lzhuf_crc(const std::string& bytes) {
    uint16_t crc = 0;
    for (char c : bytes) {
        crc = static_cast<uint16_t>(crc ^ (static_cast<uint8_t>(c) << 8));
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::string lzhuf_encode(const std::string& text) {
    huffman h;
    huffman_start(h);
    bit_writer out;
    match_table matches(text);
    size_t at = 0;
    while (at < text.size()) {
        size_t start = at, end = std::min(text.size(), at + STRETCH);
        std::vector<match> step = cheapest_steps(text, matches, h, start, std::min(text.size(), end + LOOKAHEAD));
        while (at < end) {
            match m = step[at - start];
            if (m.length == 1) {
                encode_symbol(h, out, static_cast<uint8_t>(text[at]));
            } else {
                encode_symbol(h, out, 255 - THRESHOLD + m.length);
                encode_position(out, static_cast<unsigned>(m.distance - 1));
            }
            at += static_cast<size_t>(m.length);
        }
    }
    std::string framed(4, '\0');
    put32(framed, 0, static_cast<uint32_t>(text.size()));
    framed += out.bytes;
    std::string block(2, '\0');
    put16(block, 0, lzhuf_crc(framed));
    return block + framed;
}

int lzhuf_decode(const std::string& block, std::string& text, size_t max_size) {
    text.clear();
    if (block.size() < LZHUF_HEAD_SIZE) return 1;
    if (get16(block, 0) != lzhuf_crc(block.substr(2))) return 1;
    uint32_t length = get32(block, 2);
    if (length > max_size) return 1;
    huffman h;
    huffman_start(h);
    std::vector<char> ring(WINDOW, ' ');
    unsigned r = WINDOW - LOOKAHEAD;
    bit_reader in{block, LZHUF_HEAD_SIZE};
    auto emit = [&](char c) {
        text += c;
        ring[r] = c;
        r = (r + 1) & (WINDOW - 1);
    };
    while (text.size() < length && !in.overrun) {
        int c = decode_symbol(h, in);
        if (c < 256) {
            emit(static_cast<char>(c));
            continue;
        }
        unsigned from = (r - decode_position(in) - 1) & (WINDOW - 1);
        int count = c - 255 + THRESHOLD;
        for (unsigned k = 0; k < static_cast<unsigned>(count) && text.size() < length; ++k)
            emit(ring[(from + k) & (WINDOW - 1)]);
    }
    if (in.overrun) {
        text.clear();
        return 1;
    }
    return 0;
}
