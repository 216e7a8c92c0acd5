// The pickle machine. It executes the opcodes of protocols 0 to 5 over one value stack with a
// separate stack of marks, as Python's unpickler does, and builds the value tree of value.hpp.
//
// Decisions where Python's unpickler is no guide, because it would run arbitrary code:
// - Globals are judged where they are named (GLOBAL, STACK_GLOBAL, INST): only the few builtins
//   that Python itself uses to pickle plain data are known (set, frozenset, bytes, bytearray,
//   _codecs.encode); any other fails at once with "unsupported global: {module}.{name}". A known
//   global turns into data when REDUCE calls it with the arguments Python writes; a global that is
//   never called, or an object made by NEWOBJ, NEWOBJ_EX, OBJ or INST, stays an opaque value that
//   fails to convert with "unresolved global reference" (and can still be skipped as an unknown
//   field).
// - The Python 2 string opcodes (STRING, BINSTRING, SHORT_BINSTRING) give bytes: they carry no
//   encoding, and a byte string is what they held. Record keys accept bytes as well as text.
// - "eval error at offset {}" reports how many bytes had been consumed when parsing stopped: for a
//   fault of an opcode, the offset just past the opcode and its argument; for a read that runs past
//   the end, the offset where that read began (nothing of it is consumed); for trailing bytes, the
//   offset just past STOP.
// - Containers are shared as Python shares them (a memo reference or DUP yields the same list),
//   so the tree can hold cycles; the conversion step detects them ("recursive structure found").
// - A dict key or set item must be hashable the way Python sees it (no list, dict or set, also not
//   inside a tuple): a per-node flag fixed when the node is made, since tuples never change.
// - PROTO's version and FRAME's length are read and ignored: every opcode is understood in every
//   protocol, and frames only matter to buffered readers.
// - Numbers appended to a list are packed into the list's run (value.hpp) when nothing else can
//   name them: they are the newest nodes, each on the stack once, and no memo entry holds them (a
//   container cannot hold them too, since it would have taken them off the stack). Their nodes
//   are dropped and their ids made anew. A list that takes anything else is unpacked once into
//   nodes of its own, so the packing is never seen from outside.
#include "pickle/reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <format>
#include <map>

#include <linal/narrow.hpp>

#include "budget.hpp"
#include "pickle/decoder.hpp"
#include "text.hpp"

namespace pickle {

namespace {

namespace op {
constexpr std::uint8_t MARK = '(', STOP = '.', POP = '0', POP_MARK = '1', DUP = '2', FLOAT = 'F', INT = 'I',
                       BININT = 'J', BININT1 = 'K', LONG = 'L', BININT2 = 'M', NONE = 'N', PERSID = 'P',
                       BINPERSID = 'Q', REDUCE = 'R', STRING = 'S', BINSTRING = 'T', SHORT_BINSTRING = 'U',
                       UNICODE = 'V', BINUNICODE = 'X', APPEND = 'a', BUILD = 'b', GLOBAL = 'c', DICT = 'd',
                       EMPTY_DICT = '}', APPENDS = 'e', GET = 'g', BINGET = 'h', INST = 'i', LONG_BINGET = 'j',
                       LIST = 'l', EMPTY_LIST = ']', OBJ = 'o', PUT = 'p', BINPUT = 'q', LONG_BINPUT = 'r',
                       SETITEM = 's', TUPLE = 't', EMPTY_TUPLE = ')', SETITEMS = 'u', BINFLOAT = 'G', BINBYTES = 'B',
                       SHORT_BINBYTES = 'C', PROTO = 0x80, NEWOBJ = 0x81, EXT1 = 0x82, EXT2 = 0x83, EXT4 = 0x84,
                       TUPLE1 = 0x85, TUPLE2 = 0x86, TUPLE3 = 0x87, NEWTRUE = 0x88, NEWFALSE = 0x89, LONG1 = 0x8A,
                       LONG4 = 0x8B, SHORT_BINUNICODE = 0x8C, BINUNICODE8 = 0x8D, BINBYTES8 = 0x8E, EMPTY_SET = 0x8F,
                       ADDITEMS = 0x90, FROZENSET = 0x91, NEWOBJ_EX = 0x92, STACK_GLOBAL = 0x93, MEMOIZE = 0x94,
                       FRAME = 0x95, BYTEARRAY8 = 0x96, NEXT_BUFFER = 0x97, READONLY_BUFFER = 0x98;
}  // namespace op

// What a known global is; stored in the global node's integer.
enum Builtin : std::int64_t { object = 0, set_type, frozenset_type, bytes_type, bytearray_type, encode };

// Python refuses to convert longer decimal literals to int; so do we (and stay linear).
constexpr std::size_t max_int_digits = 4300;

std::uint64_t load_le(const std::uint8_t *p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// BINFLOAT's argument: the bits of a double, most significant byte first.
double load_be_double(const std::uint8_t *p) {
    std::uint64_t bits;
    std::memcpy(&bits, p, 8);
    if constexpr (std::endian::native == std::endian::little) bits = std::byteswap(bits);
    return std::bit_cast<double>(bits);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool valid_utf8(std::string_view s) {
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = text::utf8_at(s, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// UTF-8 text to Latin-1 bytes; false when a character is above U+00FF.
bool latin1_of(std::string_view utf8, std::string &out) {
    for (std::size_t i = 0; i < utf8.size();) {
        auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
        } else if (b0 == 0xC2 || b0 == 0xC3) {  // valid text: a continuation byte follows
            out.push_back(static_cast<char>(((b0 & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

class Parser {
public:
    explicit Parser(ByteView in) : in_(in) {}
    std::expected<Document, Error> run();

private:
    using Entry = Document::Entry;
    using Run = Document::Run;
    static constexpr std::size_t none_id = 0, true_id = 1, false_id = 2;

    // Failing records the error at the current offset and returns false.
    bool fail(std::string text) {
        if (!error_) error_ = Error::eval(pos_, std::move(text));
        return false;
    }
    bool eof() { return fail("EOF while parsing"); }
    bool underflow() { return fail("pickle stack underflow"); }
    bool bad_top(std::string_view expected, std::size_t id) {
        return fail(std::format("invalid stack top, expected {}, got {}", expected, text::describe(node(id))));
    }
    bool literal(std::string_view line) { return fail(std::format("literal is invalid: {}", text::lossy_utf8(line))); }

    Node node(std::size_t id) const { return Node(&doc_, id); }
    const Entry &entry(std::size_t id) const { return doc_.nodes_[id]; }

    // Reading the stream. A read that does not fit consumes nothing.
    bool take(std::uint64_t n, const std::uint8_t *&p) {
        if (n > in_.size() - pos_) return eof();
        p = in_.data() + pos_;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    bool take_le(std::size_t n, std::uint64_t &v) {
        const std::uint8_t *p;
        if (!take(n, p)) return false;
        v = load_le(p, n);
        return true;
    }
    bool line(std::string_view &out) {
        const void *nl = std::memchr(in_.data() + pos_, '\n', in_.size() - pos_);
        if (!nl) return eof();
        auto end = static_cast<std::size_t>(static_cast<const std::uint8_t *>(nl) - in_.data());
        out = std::string_view(reinterpret_cast<const char *>(in_.data()) + pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

    // Making values.
    std::size_t add(Entry e) {
        doc_.nodes_.push_back(e);
        return doc_.nodes_.size() - 1;
    }
    std::size_t add_int(std::int64_t v) {
        Entry e{Kind::integer, true};
        e.v.i = v;
        return add(e);
    }
    std::size_t add_data(Kind kind, std::string_view bytes) {
        Entry e{kind, true, Run::none, doc_.data_.size(), bytes.size()};
        doc_.data_.append(bytes);
        return add(e);
    }
    std::size_t add_container(Kind kind) {
        doc_.containers_.emplace_back();
        return add(Entry{kind, false, Run::none, doc_.containers_.size() - 1});
    }
    // A new list is an empty run, packed until something that is no number joins it.
    static Entry empty_list() { return Entry{Kind::list, false, Run::f32}; }
    // A node of its own for an element handed out by a list (a packed value has none).
    std::size_t own(Node n) {
        if (n.run() == Run::none) return n.id();
        Entry e{n.kind(), true};
        if (e.kind == Kind::integer) e.v.i = n.integer();
        else e.v.f = n.real();
        return add(e);
    }
    // A tuple or frozenset of the stack slots [from, to).
    std::size_t add_fixed(Kind kind, std::size_t from, std::size_t to) {
        Entry e{kind, true, Run::none, doc_.tuple_items_.size(), to - from};
        for (std::size_t i = from; i < to; ++i) {
            doc_.tuple_items_.push_back(stack_[i]);
            if (kind == Kind::tuple && !entry(stack_[i]).hashable) e.hashable = false;
        }
        return add(e);
    }
    std::size_t add_global(Builtin what) {
        Entry e{Kind::global, true};
        e.v.i = what;
        return add(e);
    }
    // Little-endian two's complement of any length: an integer node, or a big one.
    std::size_t add_long(const std::uint8_t *p, std::size_t n) {
        while (n > 8) {  // drop redundant sign bytes
            bool neg = p[n - 1] == 0xFF && (p[n - 2] & 0x80);
            bool pos = p[n - 1] == 0x00 && !(p[n - 2] & 0x80);
            if (!neg && !pos) break;
            --n;
        }
        if (n <= 8) {
            std::uint64_t v = load_le(p, n);
            if (n > 0 && n < 8 && (p[n - 1] & 0x80)) v |= ~std::uint64_t{0} << (8 * n);
            return add_int(static_cast<std::int64_t>(v));
        }
        return add_data(Kind::big_integer, std::string_view(reinterpret_cast<const char *>(p), n));
    }

    // The stack. Only the part above the innermost mark is reachable, as in Python.
    std::size_t floor() const { return marks_.empty() ? 0 : marks_.back(); }
    bool pop(std::size_t &id) {
        if (stack_.size() <= floor()) return underflow();
        id = stack_.back();
        stack_.pop_back();
        return true;
    }
    bool top(std::size_t &id) {
        if (stack_.size() <= floor()) return underflow();
        id = stack_.back();
        return true;
    }
    // Removes the innermost mark; its items are stack_[from, stack_.size()).
    bool pop_mark(std::size_t &from) {
        if (marks_.empty()) return underflow();
        from = marks_.back();
        marks_.pop_back();
        return true;
    }
    // REDUCE calls that copy their argument: a memo reference names a large argument again for
    // two bytes, so the copies are counted against the budget of budget.hpp.
    bool charge_copy(std::size_t count) {
        if (count <= copy_budget_) {
            copy_budget_ -= count;
            return true;
        }
        return fail(budget::exceeded(in_.size()));
    }
    bool hashable(std::size_t id) {
        if (entry(id).hashable) return true;
        return fail("dict key or set item not hashable");
    }
    // The container an APPEND-like opcode adds to: below the items, of the wanted kind.
    bool target(std::size_t items_from, Kind kind, std::string_view expected, std::size_t &id) {
        if (items_from <= floor()) return underflow();
        id = stack_[items_from - 1];
        if (entry(id).kind != kind) return bad_top(expected, id);
        return true;
    }
    // The items of a container, to change them. A packed list is unpacked first.
    std::vector<std::size_t> &items_of(std::size_t id) {
        if (entry(id).run != Run::none) unpack(id);
        return doc_.containers_[entry(id).a];
    }
    void unpack(std::size_t list);
    bool pack(Entry &list, std::size_t from);
    std::size_t block_size(Run run) const;
    void reserve_block(Run run, std::size_t count);
    // Appends stack_[from, end) to a list and takes them off the stack.
    void append(std::size_t list, std::size_t from) {
        if (!pack(doc_.nodes_[list], from)) {
            auto &items = items_of(list);
            items.insert(items.end(), stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
        }
        stack_.resize(from);
    }

    // Memo.
    bool memo_put(std::uint64_t key) {
        std::size_t id;
        if (!top(id)) return false;
        memo_high_ = std::max(memo_high_, id + 1);
        if (key < dense_limit_) {
            if (key >= memo_dense_.size()) memo_dense_.resize(key + 1, absent);
            if (memo_dense_[key] == absent) ++memo_count_;
            memo_dense_[key] = id;
        } else {
            memo_count_ += memo_sparse_.insert_or_assign(key, id).second ? 1 : 0;
        }
        return true;
    }
    bool memo_get(std::uint64_t key) {
        std::size_t id = absent;
        if (key < memo_dense_.size()) {
            id = memo_dense_[key];
        } else if (key >= dense_limit_) {
            auto it = memo_sparse_.find(key);
            if (it != memo_sparse_.end()) id = it->second;
        }
        if (id == absent) return fail(std::format("missing memo with id {}", key));
        stack_.push_back(id);
        return true;
    }
    bool memo_key_line(std::uint64_t &key) {
        std::string_view l;
        if (!line(l)) return false;
        std::string_view t = trim(l);
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), key);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return literal(l);
        return true;
    }

    // Opcode groups.
    bool int_literal(std::string_view l, std::string_view digits_part);
    bool float_literal(std::string_view l);
    bool string_literal(std::string_view l);
    bool unicode_literal(std::string_view l);
    bool global(std::string_view module, std::string_view name);
    bool reduce();
    bool step(std::uint8_t code, bool &stop);

    static constexpr std::size_t absent = ~std::size_t{0};

    ByteView in_;
    std::size_t pos_ = 0;
    Document doc_;
    std::vector<std::size_t> stack_;
    std::vector<std::size_t> marks_;
    std::vector<std::size_t> memo_dense_;
    // Keys beyond the dense range are the stream's choice: an ordered map, because a hash table
    // keyed by them could be filled with colliding keys and slow down quadratically.
    std::map<std::uint64_t, std::size_t> memo_sparse_;
    std::size_t memo_count_ = 0;
    std::size_t memo_high_ = 0;  // above every node the memo has held: no packing below it
    std::uint64_t dense_limit_ = 0;
    std::size_t copy_budget_ = 0;
    std::optional<Error> error_;
};

bool Parser::int_literal(std::string_view l, std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > max_int_digits) return literal(l);
    for (char c : s)
        if (c < '0' || c > '9') return literal(l);
    std::int64_t v;
    std::string signed_digits = negative ? "-" : "";
    signed_digits += s;
    auto [end, ec] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), v);
    if (ec == std::errc() && end == signed_digits.data() + signed_digits.size()) {
        stack_.push_back(add_int(v));
        return true;
    }
    // Beyond 64 bits: the magnitude in 64-bit limbs, least significant first, taking 19 digits per
    // step (10^19 < 2^64). A step costs one multiply-add per limb, so a literal of the longest kind
    // (4,300 digits, 224 limbs) takes some 25,000 of them: a few microseconds.
    constexpr std::size_t step = 19;
    constexpr std::uint64_t step_scale = 10'000'000'000'000'000'000u;
    std::vector<std::uint64_t> limbs;
    limbs.reserve(s.size() / step + 1);
    std::size_t at = 0;
    std::size_t take = s.size() % step ? s.size() % step : step;  // the shorter group leads
    std::uint64_t scale = 1;
    for (std::size_t i = 0; i < take; ++i) scale *= 10;
    while (at < s.size()) {
        std::uint64_t group = 0;
        for (std::size_t i = 0; i < take; ++i) group = group * 10 + static_cast<std::uint64_t>(s[at + i] - '0');
        at += take;
        unsigned __int128 carry = group;
        for (auto &limb : limbs) {
            carry += static_cast<unsigned __int128>(limb) * scale;
            limb = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
        if (carry) limbs.push_back(static_cast<std::uint64_t>(carry));
        take = step;
        scale = step_scale;
    }
    // Little-endian bytes with room for the sign bit, then two's complement for a negative number.
    std::vector<std::uint8_t> mag(limbs.size() * 8 + 1, 0);
    for (std::size_t i = 0; i < limbs.size(); ++i)
        for (std::size_t b = 0; b < 8; ++b) mag[8 * i + b] = static_cast<std::uint8_t>(limbs[i] >> (8 * b));
    if (negative) {
        unsigned carry = 1;
        for (auto &b : mag) {
            unsigned v2 = static_cast<std::uint8_t>(~b) + carry;
            b = static_cast<std::uint8_t>(v2);
            carry = v2 >> 8;
        }
    }
    stack_.push_back(add_long(mag.data(), mag.size()));
    return true;
}

bool Parser::float_literal(std::string_view l) {
    std::string_view s = l;  // no blanks around it, as in Python's unpickler
    bool plus = !s.empty() && s[0] == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || (plus && s[0] == '-') || s.find('(') != s.npos) return literal(l);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (end != s.data() + s.size()) return literal(l);
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero; too large is refused, as Python's unpickler does. The decimal
        // exponent of the first significant digit tells which.
        bool neg = s[0] == '-';
        std::string_view m = neg ? s.substr(1) : s;
        std::size_t e_at = m.find_first_of("eE");
        std::string_view mant = m.substr(0, e_at);
        long long exp = 0;
        if (e_at != m.npos) {
            std::string_view es = m.substr(e_at + 1);
            bool eneg = !es.empty() && es[0] == '-';
            if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.remove_prefix(1);
            for (char c : es) exp = exp < 100000000 ? exp * 10 + (c - '0') : exp;
            if (eneg) exp = -exp;
        }
        std::size_t dot = mant.find('.');
        std::size_t int_len = dot == mant.npos ? mant.size() : dot;
        long long first = 0;  // power of ten of the first nonzero digit
        for (std::size_t i = 0; i < mant.size(); ++i) {
            if (mant[i] == '.' || mant[i] == '0') continue;
            first = i < int_len ? static_cast<long long>(int_len - i) - 1 : -static_cast<long long>(i - int_len);
            break;
        }
        if (first + exp > 0) return literal(l);
        v = neg ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
        return literal(l);
    }
    Entry e{Kind::real, true};
    e.v.f = v;
    stack_.push_back(add(e));
    return true;
}

// STRING: a quoted Python 2 literal with backslash escapes, to bytes.
bool Parser::string_literal(std::string_view l) {
    if (l.size() < 2 || l.front() != l.back() || (l.front() != '\'' && l.front() != '"')) return literal(l);
    std::string_view s = l.substr(1, l.size() - 2);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == s.size()) return literal(l);
        c = s[i];
        switch (c) {
        case '\\': out.push_back('\\'); break;
        case '\'': out.push_back('\''); break;
        case '"': out.push_back('"'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        case 'x': {
            if (s.size() - i < 3) return literal(l);
            int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
            if (hi < 0 || lo < 0) return literal(l);
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned v = static_cast<unsigned>(c - '0');
                for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k)
                    v = v * 8 + static_cast<unsigned>(s[++i] - '0');
                out.push_back(static_cast<char>(v & 0xFF));
            } else {  // unknown escapes stay as written
                out.push_back('\\');
                out.push_back(c);
            }
        }
    }
    stack_.push_back(add_data(Kind::bytes, out));
    return true;
}

// UNICODE: raw-unicode-escape, i.e. Latin-1 bytes where \uXXXX and \UXXXXXXXX after an odd
// number of backslashes name a character.
bool Parser::unicode_literal(std::string_view l) {
    std::string out;
    out.reserve(l.size());
    for (std::size_t i = 0; i < l.size();) {
        auto c = static_cast<unsigned char>(l[i]);
        if (c != '\\') {
            text::append_utf8(out, c);
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i < l.size() && l[i] == '\\') ++run, ++i;
        bool escape = (run & 1) && i < l.size() && (l[i] == 'u' || l[i] == 'U');
        out.append(escape ? run - 1 : run, '\\');
        if (!escape) continue;
        std::size_t count = l[i] == 'u' ? 4 : 8;
        ++i;
        if (l.size() - i < count) return literal(l);
        char32_t cp = 0;
        for (std::size_t k = 0; k < count; ++k) {
            int d = hex_digit(l[i + k]);
            if (d < 0) return literal(l);
            cp = (cp << 4) | static_cast<char32_t>(d);
        }
        i += count;
        // Text is held as UTF-8, which has no room for lone surrogates.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return literal(l);
        text::append_utf8(out, cp);
    }
    stack_.push_back(add_data(Kind::text, out));
    return true;
}

bool Parser::global(std::string_view module, std::string_view name) {
    Builtin what = object;
    if (module == "builtins" || module == "__builtin__") {
        if (name == "set") what = set_type;
        else if (name == "frozenset") what = frozenset_type;
        else if (name == "bytes") what = bytes_type;
        else if (name == "bytearray") what = bytearray_type;
    } else if (module == "_codecs" && name == "encode") {
        what = encode;
    }
    if (what == object)
        return fail(std::format("unsupported global: {}.{}", text::lossy_utf8(module), text::lossy_utf8(name)));
    stack_.push_back(add_global(what));
    return true;
}

// REDUCE: calls a known global with the argument tuple Python writes for it.
bool Parser::reduce() {
    std::size_t args, callee;
    if (!pop(args) || !top(callee)) return false;
    if (entry(args).kind != Kind::tuple) return bad_top("tuple", args);
    if (entry(callee).kind != Kind::global) return bad_top("global reference", callee);
    Node a = node(args);
    std::size_t argc = a.size();
    auto is_text = [&](std::size_t i) { return argc > i && a[i].kind() == Kind::text; };
    // Python 2 writes the encoding name as a byte string.
    auto is_latin1_name = [&](std::size_t i) {
        return argc > i && (a[i].kind() == Kind::text || a[i].kind() == Kind::bytes) &&
               (a[i].data() == "latin1" || a[i].data() == "latin-1");
    };
    auto bad_args = [&](std::string_view expected) { return bad_top(expected, argc > 0 ? a[0].id() : args); };
    std::size_t made;
    switch (static_cast<Builtin>(entry(callee).v.i)) {
    case object:  // calling an unknown object: still nothing we can convert
        made = add_global(object);
        break;
    case set_type:
    case frozenset_type: {
        Kind kind = entry(callee).v.i == set_type ? Kind::set : Kind::frozenset;
        if (argc > 1 || (argc == 1 && !a[0].is_sequence())) return bad_args("list");
        if (argc == 1 && !charge_copy(a[0].size())) return false;
        std::size_t from = stack_.size();
        if (argc == 1)
            for (std::size_t i = 0; i < a[0].size(); ++i) {
                const std::size_t item = own(a[0][i]);
                if (!hashable(item)) return false;
                stack_.push_back(item);
            }
        if (kind == Kind::frozenset) {
            made = add_fixed(Kind::frozenset, from, stack_.size());
        } else {
            made = add_container(Kind::set);
            items_of(made).assign(stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
        }
        stack_.resize(from);
        break;
    }
    case bytes_type:
        if (argc == 0) made = add_data(Kind::bytes, {});
        else if (argc == 1 && a[0].kind() == Kind::bytes) made = a[0].id();
        else return bad_args("bytes");
        break;
    case bytearray_type:
        if (argc == 0) {
            made = add_data(Kind::bytes, {});
        } else if (argc == 1 && a[0].kind() == Kind::bytes) {
            made = a[0].id();
        } else if (argc == 2 && is_text(0) && is_latin1_name(1)) {  // bytearray(u"...", "latin-1")
            std::string out;
            if (!charge_copy(a[0].data().size())) return false;
            if (!latin1_of(a[0].data(), out)) return bad_args("latin-1 text");
            made = add_data(Kind::bytes, out);
        } else {
            return bad_args("bytes");
        }
        break;
    case encode: {  // _codecs.encode(text, "latin1"): how Python writes bytes before protocol 3
        std::string out;
        if (argc != 2 || !is_text(0) || !is_latin1_name(1)) return bad_args("text and latin1");
        if (!charge_copy(a[0].data().size())) return false;
        if (!latin1_of(a[0].data(), out)) return bad_args("latin-1 text");
        made = add_data(Kind::bytes, out);
        break;
    }
    default: return bad_top("global reference", callee);
    }
    stack_.back() = made;
    return true;
}

bool Parser::step(std::uint8_t code, bool &stop) {
    std::uint64_t n;
    const std::uint8_t *p;
    std::string_view l, l2;
    std::size_t id, from, target_id;
    switch (code) {
    case op::PROTO: return take(1, p);
    case op::FRAME: return take(8, p);
    case op::STOP: stop = true; return true;
    case op::MARK: marks_.push_back(stack_.size()); return true;
    case op::POP:
        if (stack_.size() > floor()) {
            stack_.pop_back();
            return true;
        }
        if (marks_.empty()) return underflow();
        marks_.pop_back();  // Python's POP discards a mark with nothing above it
        return true;
    case op::POP_MARK:
        if (!pop_mark(from)) return false;
        stack_.resize(from);
        return true;
    case op::DUP:
        if (!top(id)) return false;
        stack_.push_back(id);
        return true;

    case op::NONE: stack_.push_back(none_id); return true;
    case op::NEWTRUE: stack_.push_back(true_id); return true;
    case op::NEWFALSE: stack_.push_back(false_id); return true;
    case op::INT:
        if (!line(l)) return false;
        if (l == "00" || l == "01") {  // how protocols 0 and 1 write False and True
            stack_.push_back(l == "01" ? true_id : false_id);
            return true;
        }
        return int_literal(l, l);
    case op::LONG:
        if (!line(l)) return false;
        return int_literal(l, !l.empty() && l.back() == 'L' ? l.substr(0, l.size() - 1) : l);
    case op::BININT:
        if (!take_le(4, n)) return false;
        stack_.push_back(add_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(n))));
        return true;
    case op::BININT1:
        if (!take_le(1, n)) return false;
        stack_.push_back(add_int(static_cast<std::int64_t>(n)));
        return true;
    case op::BININT2:
        if (!take_le(2, n)) return false;
        stack_.push_back(add_int(static_cast<std::int64_t>(n)));
        return true;
    case op::LONG1:
        if (!take_le(1, n) || !take(n, p)) return false;
        stack_.push_back(add_long(p, n));
        return true;
    case op::LONG4:
        if (!take_le(4, n)) return false;
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(n)) < 0) return fail("negative length prefix");
        if (!take(n, p)) return false;
        stack_.push_back(add_long(p, n));
        return true;
    case op::FLOAT:
        if (!line(l)) return false;
        return float_literal(l);
    case op::BINFLOAT: {
        if (!take(8, p)) return false;
        Entry e{Kind::real, true};
        e.v.f = load_be_double(p);
        stack_.push_back(add(e));
        return true;
    }

    case op::STRING:
        if (!line(l)) return false;
        return string_literal(l);
    case op::BINSTRING:
        if (!take_le(4, n)) return false;
        if (static_cast<std::int32_t>(static_cast<std::uint32_t>(n)) < 0) return fail("negative length prefix");
        [[fallthrough]];
    case op::BINBYTES:
    case op::SHORT_BINSTRING:
    case op::SHORT_BINBYTES:
    case op::BINBYTES8:
    case op::BYTEARRAY8:
        if (code == op::BINBYTES && !take_le(4, n)) return false;
        if ((code == op::SHORT_BINSTRING || code == op::SHORT_BINBYTES) && !take_le(1, n)) return false;
        if ((code == op::BINBYTES8 || code == op::BYTEARRAY8) && !take_le(8, n)) return false;
        if (!take(n, p)) return false;
        stack_.push_back(add_data(Kind::bytes, {reinterpret_cast<const char *>(p), n}));
        return true;
    case op::UNICODE:
        if (!line(l)) return false;
        return unicode_literal(l);
    case op::BINUNICODE:
    case op::SHORT_BINUNICODE:
    case op::BINUNICODE8: {
        if (!take_le(code == op::BINUNICODE ? 4 : code == op::SHORT_BINUNICODE ? 1 : 8, n)) return false;
        if (!take(n, p)) return false;
        std::string_view s(reinterpret_cast<const char *>(p), n);
        if (!valid_utf8(s)) return fail("string is not UTF-8 encoded");
        stack_.push_back(add_data(Kind::text, s));
        return true;
    }

    case op::EMPTY_TUPLE: stack_.push_back(add_fixed(Kind::tuple, 0, 0)); return true;
    case op::TUPLE1:
    case op::TUPLE2:
    case op::TUPLE3: {
        std::size_t k = code - op::TUPLE1 + 1u;
        if (stack_.size() - floor() < k) return underflow();
        id = add_fixed(Kind::tuple, stack_.size() - k, stack_.size());
        stack_.resize(stack_.size() - k);
        stack_.push_back(id);
        return true;
    }
    case op::TUPLE:
    case op::LIST:
    case op::FROZENSET:
        if (!pop_mark(from)) return false;
        if (code == op::LIST) {
            Entry list = empty_list();
            if (!pack(list, from)) {
                list = Entry{Kind::list, false, Run::none, doc_.containers_.size()};
                doc_.containers_.emplace_back(stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
            }
            id = add(list);
        } else {
            if (code == op::FROZENSET)
                for (std::size_t i = from; i < stack_.size(); ++i)
                    if (!hashable(stack_[i])) return false;
            id = add_fixed(code == op::TUPLE ? Kind::tuple : Kind::frozenset, from, stack_.size());
        }
        stack_.resize(from);
        stack_.push_back(id);
        return true;
    case op::EMPTY_LIST: stack_.push_back(add(empty_list())); return true;
    case op::EMPTY_DICT: stack_.push_back(add_container(Kind::dict)); return true;
    case op::EMPTY_SET: stack_.push_back(add_container(Kind::set)); return true;
    case op::DICT:
        if (!pop_mark(from)) return false;
        if ((stack_.size() - from) % 2) return underflow();
        for (std::size_t i = from; i < stack_.size(); i += 2)
            if (!hashable(stack_[i])) return false;
        id = add_container(Kind::dict);
        items_of(id).assign(stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
        stack_.resize(from);
        stack_.push_back(id);
        return true;
    case op::APPEND:  // the item on top, the list below it
        if (stack_.size() <= floor()) return underflow();
        if (!target(stack_.size() - 1, Kind::list, "list", target_id)) return false;
        append(target_id, stack_.size() - 1);
        return true;
    case op::APPENDS:
        if (!pop_mark(from)) return false;
        if (!target(from, Kind::list, "list", target_id)) return false;
        append(target_id, from);
        return true;
    case op::ADDITEMS:
        if (!pop_mark(from)) return false;
        if (!target(from, Kind::set, "set", target_id)) return false;
        for (std::size_t i = from; i < stack_.size(); ++i)
            if (!hashable(stack_[i])) return false;
        {
            auto &items = items_of(target_id);
            items.insert(items.end(), stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
        }
        stack_.resize(from);
        return true;
    case op::SETITEM: {
        std::size_t key, value;
        if (!pop(value) || !pop(key)) return false;
        if (!target(stack_.size(), Kind::dict, "dict", target_id) || !hashable(key)) return false;
        auto &items = items_of(target_id);
        items.push_back(key);
        items.push_back(value);
        return true;
    }
    case op::SETITEMS:
        if (!pop_mark(from)) return false;
        if (!target(from, Kind::dict, "dict", target_id)) return false;
        if ((stack_.size() - from) % 2) return underflow();
        for (std::size_t i = from; i < stack_.size(); i += 2)
            if (!hashable(stack_[i])) return false;
        {
            auto &items = items_of(target_id);
            items.insert(items.end(), stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
        }
        stack_.resize(from);
        return true;

    case op::PUT:
        if (!memo_key_line(n)) return false;
        return memo_put(n);
    case op::BINPUT:
        if (!take_le(1, n)) return false;
        return memo_put(n);
    case op::LONG_BINPUT:
        if (!take_le(4, n)) return false;
        return memo_put(n);
    case op::MEMOIZE: return memo_put(memo_count_);
    case op::GET:
        if (!memo_key_line(n)) return false;
        return memo_get(n);
    case op::BINGET:
        if (!take_le(1, n)) return false;
        return memo_get(n);
    case op::LONG_BINGET:
        if (!take_le(4, n)) return false;
        return memo_get(n);

    case op::GLOBAL:
        if (!line(l) || !line(l2)) return false;
        return global(l, l2);
    case op::STACK_GLOBAL: {
        std::size_t name, module;
        if (!pop(name) || !pop(module)) return false;
        if (entry(module).kind != Kind::text) return bad_top("string", module);
        if (entry(name).kind != Kind::text) return bad_top("string", name);
        return global(node(module).data(), node(name).data());
    }
    case op::REDUCE: return reduce();
    case op::BUILD: {
        std::size_t state;
        if (!pop(state) || !top(id)) return false;
        if (entry(id).kind != Kind::global) return bad_top("global reference", id);
        return true;  // the object stays opaque; its state is of no use
    }
    case op::INST:
        if (!line(l) || !line(l2)) return false;
        if (!global(l, l2)) return false;
        stack_.pop_back();
        if (!pop_mark(from)) return false;
        stack_.resize(from);
        stack_.push_back(add_global(object));
        return true;
    case op::OBJ:
        if (!pop_mark(from)) return false;
        if (from == stack_.size()) return underflow();
        if (entry(stack_[from]).kind != Kind::global) return bad_top("global reference", stack_[from]);
        stack_.resize(from);
        stack_.push_back(add_global(object));
        return true;
    case op::NEWOBJ:
    case op::NEWOBJ_EX: {
        std::size_t kwargs = none_id, args, cls;
        if (code == op::NEWOBJ_EX && !pop(kwargs)) return false;
        if (!pop(args) || !pop(cls)) return false;
        if (code == op::NEWOBJ_EX && entry(kwargs).kind != Kind::dict) return bad_top("dict", kwargs);
        if (entry(args).kind != Kind::tuple) return bad_top("tuple", args);
        if (entry(cls).kind != Kind::global) return bad_top("global reference", cls);
        stack_.push_back(add_global(object));
        return true;
    }

    case op::PERSID:     // persistent ids, extension registry and out-of-band buffers need the
    case op::BINPERSID:  // pickler's side; they are refused like bytes that are no opcode
    case op::EXT1:
    case op::EXT2:
    case op::EXT4:
    case op::NEXT_BUFFER:
    case op::READONLY_BUFFER:
    default: return fail(std::format("unsupported opcode {}", text::quoted_char(code)));
    }
}

// Moves the numbers stack_[from, end) into the run of `list` (an entry outside nodes_, or one below
// the numbers), when they can be packed (see the top of this file) and the run can take them at the
// end of its block. Returns whether it did; the stack is left as it was either way.
bool Parser::pack(Entry &list, std::size_t from) {
    const std::size_t k = stack_.size() - from;
    if (list.run == Run::none) return false;
    if (k == 0) return true;
    // The first three nodes (None, True, False) are shared by every stack slot that names them.
    if (k > doc_.nodes_.size() - 3) return false;
    const std::size_t base = doc_.nodes_.size() - k;
    if (base < memo_high_) return false;
    const Kind kind = entry(base).kind;
    if (kind != Kind::real && kind != Kind::integer) return false;
    bool single = kind == Kind::real;  // every value widens back from single precision exactly
    for (std::size_t j = 0; j < k; ++j) {
        const std::size_t id = stack_[from + j];
        if (id != base + j || entry(id).kind != kind) return false;
        if (single) {
            const double v = entry(id).v.f;
            single = std::bit_cast<std::uint64_t>(static_cast<double>(linal::narrow_f32(v))) ==
                     std::bit_cast<std::uint64_t>(v);
        }
    }
    Run run = kind == Kind::integer ? Run::i64 : single ? Run::f32 : Run::f64;
    if (list.b == 0) {
        list.run = run;
        list.a = block_size(run);
    } else if (list.run == Run::f32 && run == Run::f64) {  // the whole list becomes doubles
        reserve_block(Run::f64, list.b + k);
        const std::size_t start = doc_.f64s_.size();
        for (std::size_t i = 0; i < list.b; ++i) doc_.f64s_.push_back(doc_.f32s_[list.a + i]);
        list.run = Run::f64;
        list.a = start;
    } else if (list.run == Run::f64 && run == Run::f32) {
        run = Run::f64;
    }
    if (list.run != run || list.a + list.b != block_size(run)) return false;
    reserve_block(run, k);
    for (std::size_t j = 0; j < k; ++j) {
        const Entry &e = entry(base + j);
        switch (run) {
        case Run::f32: doc_.f32s_.push_back(linal::narrow_f32(e.v.f)); break;
        case Run::f64: doc_.f64s_.push_back(e.v.f); break;
        default: doc_.i64s_.push_back(e.v.i); break;
        }
    }
    list.b += k;
    doc_.nodes_.resize(base);
    return true;
}

std::size_t Parser::block_size(Run run) const {
    switch (run) {
    case Run::f32: return doc_.f32s_.size();
    case Run::f64: return doc_.f64s_.size();
    default: return doc_.i64s_.size();
    }
}

// A block is sized once, when its first run arrives, for every number the rest of the stream can
// hold (a BINFLOAT takes 9 bytes, a BININT 5), so that a long lane never moves while it grows.
void Parser::reserve_block(Run run, std::size_t count) {
    const std::size_t rest = in_.size() - pos_;
    switch (run) {
    case Run::f32:
        if (doc_.f32s_.capacity() == 0) doc_.f32s_.reserve(count + rest / 9);
        break;
    case Run::f64:
        if (doc_.f64s_.capacity() == 0) doc_.f64s_.reserve(count + rest / 9);
        break;
    default:
        if (doc_.i64s_.capacity() == 0) doc_.i64s_.reserve(count + rest / 5);
        break;
    }
}

// A node for each packed value, in a container slot of the list's own.
void Parser::unpack(std::size_t list) {
    const Node packed = node(list);
    std::vector<std::size_t> items;
    items.reserve(packed.size());
    for (std::size_t i = 0; i < packed.size(); ++i) items.push_back(own(packed[i]));
    doc_.containers_.push_back(std::move(items));
    Entry &e = doc_.nodes_[list];
    e.run = Run::none;
    e.a = doc_.containers_.size() - 1;
    e.b = 0;
}

std::expected<Document, Error> Parser::run() {
    doc_.source_size_ = in_.size();
    dense_limit_ = std::max<std::uint64_t>(in_.size(), 256);
    copy_budget_ = budget::of(in_.size());
    doc_.nodes_.reserve(in_.size() / 8 + 8);
    Entry none{Kind::none, true}, t{Kind::boolean, true}, f{Kind::boolean, true};
    t.v.i = 1;
    add(none);
    add(t);
    add(f);
    stack_.reserve(16);
    bool stop = false;
    while (!stop) {
        if (pos_ >= in_.size()) {
            eof();
            break;
        }
        std::uint8_t code = in_[pos_++];
        if (!step(code, stop)) break;
    }
    if (error_) return std::unexpected(std::move(*error_));
    std::size_t root;
    if (!pop(root)) return std::unexpected(std::move(*error_));
    doc_.root_ = root;
    doc_.end_ = pos_;
    return std::move(doc_);
}

std::expected<Document, Error> parse_prefix(ByteView stream) { return Parser(stream).run(); }

std::expected<void, Error> check_consumed(const Document &doc) {
    if (doc.end() != doc.source_size()) return std::unexpected(Error::eval(doc.end(), "trailing bytes found"));
    return {};
}

std::expected<Document, Error> parse(ByteView stream) {
    auto doc = parse_prefix(stream);
    if (doc) {
        if (auto done = check_consumed(*doc); !done) return std::unexpected(std::move(done.error()));
    }
    return doc;
}

std::expected<void, Error> read_f64_tuple(ByteView s, std::span<double> out, std::string_view expecting) {
    // Made only when needed: the fast path below allocates nothing.
    auto name = [&] {
        return expecting.empty() ? std::format("a sequence of {} f64 values", out.size()) : std::string(expecting);
    };
    // The exact layout of write_f64_tuple: PROTO 3, MARK, m BINFLOATs, TUPLE, STOP. Read in place;
    // the general path below would build a tuple of m floats and give the same values and errors.
    std::size_t size = s.size();
    if (size >= 5 && (size - 5) % 9 == 0 && s[0] == op::PROTO && s[1] == 3 && s[2] == op::MARK &&
        s[size - 2] == op::TUPLE && s[size - 1] == op::STOP) {
        std::size_t m = (size - 5) / 9;
        bool exact = true;
        for (std::size_t i = 0; i < m && exact; ++i) exact = s[3 + 9 * i] == op::BINFLOAT;
        if (exact) {
            if (m < out.size())
                return std::unexpected(Error::decoding(std::format("invalid length {}, expected {}", m, name())));
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = load_be_double(s.data() + 4 + 9 * i);
            return {};
        }
    }
    auto read = decode(s, [&](Decoder &d, Node root) { return d.f64s(root, out, name()); });
    if (!read) return std::unexpected(std::move(read.error()));
    return {};
}

}  // namespace pickle
