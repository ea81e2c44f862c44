#include "models/compact_list_reader.h"

#include <cstdint>
#include <limits>

namespace quorvin::models {

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return p_ == end_; }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool peek(char c) const { return p_ != end_ && *p_ == c; }

  // An integer exactly as JSON writes one; a fraction or exponent is left to
  // the general reader.
  bool integer(std::int64_t& out) {
    const char* start = p_;
    bool negative = false;
    if (peek('-')) {
      negative = true;
      ++p_;
    }
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    if (*p_ == '0' && p_ + 1 != end_ && p_[1] >= '0' && p_[1] <= '9') return false;
    std::uint64_t magnitude = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
      unsigned digit = static_cast<unsigned>(*p_ - '0');
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
      ++p_;
    }
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    const std::uint64_t limit = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                         : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > limit || p_ == start) return false;
    out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  bool int32(std::int32_t& out) {
    std::int64_t wide = 0;
    if (!integer(wide) || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
      return false;
    }
    out = static_cast<std::int32_t>(wide);
    return true;
  }

  // A JSON string with full escape handling and the same UTF-8 checks as the
  // general parser (well-formed sequences only, no surrogates, no overlongs).
  bool string(std::string& out) {
    if (!peek('"')) return false;
    ++p_;
    out.clear();
    for (;;) {
      const char* run = p_;
      while (p_ != end_) {
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!utf8_sequence(out)) return false;
        continue;
      }
      if (!escape(out)) return false;
    }
  }

  bool optional_string(std::optional<std::string>& out) {
    if (literal("null")) {
      out.reset();
      return true;
    }
    std::string text;
    if (!string(text)) return false;
    out = std::move(text);
    return true;
  }

 private:
  bool utf8_sequence(std::string& out) {
    auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
    const std::ptrdiff_t left = end_ - p_;
    unsigned char b0 = byte(0);
    std::ptrdiff_t length = 0;
    if (in(b0, 0xC2, 0xDF)) {
      length = 2;
      if (left < 2 || !in(byte(1), 0x80, 0xBF)) return false;
    } else if (b0 == 0xE0 || b0 == 0xED || in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) {
      length = 3;
      if (left < 3) return false;
      unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
      unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
      if (!in(byte(1), lo, hi) || !in(byte(2), 0x80, 0xBF)) return false;
    } else if (in(b0, 0xF0, 0xF4)) {
      length = 4;
      if (left < 4) return false;
      unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
      unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
      if (!in(byte(1), lo, hi) || !in(byte(2), 0x80, 0xBF) || !in(byte(3), 0x80, 0xBF)) return false;
    } else {
      return false;
    }
    out.append(p_, static_cast<std::size_t>(length));
    p_ += length;
    return true;
  }

  bool hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *p_++;
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string& out) {
    ++p_;  // the backslash
    if (p_ == end_) return false;
    char c = *p_++;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': {
        unsigned cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          unsigned low = 0;
          if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        return true;
      }
      default: return false;
    }
  }

  const char* p_;
  const char* end_;
};

// "[" element ("," element)* "]" and nothing after it.
template <class T, class ReadElement>
std::optional<std::vector<T>> compact_list(std::string_view text, ReadElement read_element) {
  Scanner s(text);
  if (!s.literal("[")) return std::nullopt;
  std::vector<T> out;
  if (!s.literal("]")) {
    do {
      T element{};
      if (!read_element(s, element)) return std::nullopt;
      out.push_back(std::move(element));
    } while (s.literal(","));
    if (!s.literal("]")) return std::nullopt;
  }
  if (!s.at_end()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::vector<TimelineBlock>> compact_timeline_blocks(std::string_view text) {
  return compact_list<TimelineBlock>(text, [](Scanner& s, TimelineBlock& b) {
    std::string state;
    if (!(s.literal("{\"start\":") && s.int32(b.start) && s.literal(",\"end\":") && s.int32(b.end) &&
          s.literal(",\"state\":") && s.string(state) && s.literal("}"))) {
      return false;
    }
    auto value = enum_from_text(kTimelineStateTexts, state);
    if (!value) return false;
    b.state = *value;
    return true;
  });
}

std::optional<std::vector<WhitelistedApp>> compact_whitelisted_apps(std::string_view text) {
  return compact_list<WhitelistedApp>(text, [](Scanner& s, WhitelistedApp& a) {
    return s.literal("{\"appName\":") && s.string(a.app_name) && s.literal(",\"purpose\":") &&
           s.optional_string(a.purpose) && s.literal("}");
  });
}

std::optional<std::vector<WhitelistedTab>> compact_whitelisted_tabs(std::string_view text) {
  return compact_list<WhitelistedTab>(text, [](Scanner& s, WhitelistedTab& t) {
    return s.literal("{\"url\":") && s.string(t.url) && s.literal(",\"title\":") && s.string(t.title) &&
           s.literal(",\"purpose\":") && s.optional_string(t.purpose) && s.literal("}");
  });
}

namespace {
template <class Event>
std::optional<std::vector<Event>> compact_events(std::string_view text) {
  return compact_list<Event>(text, [](Scanner& s, Event& e) {
    return s.literal("{\"timestamp\":") && s.integer(e.timestamp) && s.literal(",\"type\":") && s.string(e.type) &&
           s.literal("}");
  });
}
}  // namespace

std::optional<std::vector<DistractionEvent>> compact_distraction_events(std::string_view text) {
  return compact_events<DistractionEvent>(text);
}

std::optional<std::vector<InterventionEvent>> compact_intervention_events(std::string_view text) {
  return compact_events<InterventionEvent>(text);
}

}  // namespace quorvin::models
