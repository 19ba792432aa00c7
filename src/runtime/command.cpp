/*
 * Reads the arguments of a page's call and carries the answer back. When the command's argument
 * names are known, a streaming reader walks the text and builds just those members of "args",
 * handing a nested one to a separate bounded builder; otherwise the whole document is parsed and
 * "args" is taken out of it. Failures come out as one of two faults: malformed text, or arguments
 * that are not an object. The answering side delivers at most one answer, and sends a prepared
 * rejection if it is dropped without having given one.
 */
#include "runtime/command.hpp"

#include <algorithm>

namespace dorvex::runtime {
namespace {

// Reads a call's text and builds only the argument members it is asked for; every other value is
// passed over as the parser reports it, without being built.
class argument_reader final : public nlohmann::json_sax<dorvex::json> {
public:
    // The names are held by reference, so the list must outlive the reader.
    argument_reader(const ArgumentNames& names, std::size_t max_depth)
        : m_names(names), m_max_depth(max_depth) {}

    // To be called once, after a successful parse, because it moves the arguments out. A repeated
    // "args" is reported as malformed even if one of the two was also of the wrong type.
    [[nodiscard]] std::expected<dorvex::json, ArgumentsFault> take() {
        if (!m_object || m_duplicate) {
            return std::unexpected(ArgumentsFault::malformed);
        }
        if (m_not_an_object) {
            return std::unexpected(ArgumentsFault::not_an_object);
        }
        return std::move(m_args);
    }

    bool null() override { return scalar(dorvex::json(nullptr), /*null=*/true); }
    // While a nested member is being built, its events go to m_member; otherwise scalar decides
    // whether the value is wanted.
    bool boolean(bool value) override { return m_member ? m_member->boolean(value) : scalar(value); }
    bool number_integer(number_integer_t value) override {
        return m_member ? m_member->number_integer(value) : scalar(value);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return m_member ? m_member->number_unsigned(value) : scalar(value);
    }
    bool number_float(number_float_t value, const string_t& text) override {
        return m_member ? m_member->number_float(value, text) : scalar(value);
    }
    bool string(string_t& value) override {
        if (m_member) {
            return m_member->string(value);
        }
        // The text of an unwanted string is not copied: a placeholder goes to scalar instead. It
        // is marked as not null, so that "args": "x" still counts as something other than an
        // object.
        return kept() ? keep(dorvex::json(std::move(value))) : scalar(nullptr, /*null=*/false);
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t size) override { return open(/*object=*/true, size); }
    bool start_array(std::size_t size) override { return open(/*object=*/false, size); }
    bool end_object() override { return close(/*object=*/true); }
    bool end_array() override { return close(/*object=*/false); }
    bool key(string_t& name) override {
        if (m_member) {
            return m_member->key(name);
        }
        // Depth 1 holds the call's own members and depth 2 those of "args". Deeper names are
        // skipped, so they cannot overwrite the name of the member they lie in.
        if (m_depth <= 2) {
            m_key = std::move(name);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Whether the value about to start is an argument member that was asked for.
    [[nodiscard]] bool kept() const {
        // Depth 2 alone is not enough, since other top-level members can be objects too; m_in_args
        // tells them apart.
        return m_in_args && m_depth == 2 && std::ranges::find(m_names, m_key) != m_names.end();
    }

    // A value at the call's top level or directly in "args".
    bool scalar(const dorvex::json& value, bool null = false) {
        if (m_member) {
            return null ? m_member->null() : true;
        }
        if (m_depth == 1 && m_key == "args") {
            note_args();
            // A null "args" reads as no arguments; any other value is not an object.
            m_not_an_object = m_not_an_object || !null;
            return true;
        }
        return kept() ? keep(value) : true;
    }

    bool keep(dorvex::json value) {
        if (std::ranges::find(m_kept, m_key) != m_kept.end()) {
            // A requested name that appears twice ends the parse at once, so {"a": 1, "a": 2} is
            // malformed when "a" was asked for.
            m_duplicate = true;
            return false;
        }
        m_kept.push_back(m_key);
        m_args[m_key] = std::move(value);
        return true;
    }

    void note_args() {
        // A second "args" would replace the first for one reader and not for another.
        if (m_seen_args) {
            m_duplicate = true;
        }
        m_seen_args = true;
        m_args = dorvex::json::object();
        m_kept.clear();
    }

    bool open(bool object, std::size_t size) {
        // Tested before anything else, so it holds inside skipped values as well. With a limit of
        // 32, the 33rd nested container is refused.
        if (m_depth >= m_max_depth) {
            return false;
        }
        if (m_member) {
            ++m_depth;
            return object ? m_member->start_object(size) : m_member->start_array(size);
        }
        if (m_depth == 0) {
            m_object = object;
        } else if (m_depth == 1 && m_key == "args") {
            note_args();
            m_in_args = object;
            m_not_an_object = m_not_an_object || !object;
        } else if (kept()) {
            // The member is built by the bounded builder, with the depth that is left for it.
            m_member.emplace(m_max_depth - m_depth);
            // Records the depth outside the member, which is 2, so that close can tell when the
            // member itself has ended. With a limit of 32 the builder is given the remaining 30
            // levels.
            m_member_depth = m_depth;
            ++m_depth;
            return object ? m_member->start_object(size) : m_member->start_array(size);
        }
        ++m_depth;
        return true;
    }

    bool close(bool object) {
        --m_depth;
        if (m_member) {
            if (!(object ? m_member->end_object() : m_member->end_array())) {
                return false;
            }
            // Containers inside the member end at a greater depth and do not get here. m_key still
            // holds the member's own name, because the keys within it went to the builder.
            if (m_depth == m_member_depth) {
                auto value = m_member->take();
                m_member.reset();
                return keep(std::move(value));
            }
            return true;
        }
        // Back at depth 1, a top-level member has just ended, so a depth of 2 reached later no
        // longer means "args".
        if (m_depth == 1) {
            m_in_args = false;
        }
        return true;
    }

    const ArgumentNames& m_names;
    std::size_t m_max_depth;
    std::size_t m_depth = 0;
    bool m_object = false;
    bool m_seen_args = false;
    bool m_in_args = false;
    bool m_not_an_object = false;
    bool m_duplicate = false;
    std::string m_key;
    std::vector<std::string> m_kept;
    dorvex::json m_args = dorvex::json::object();
    std::optional<json_builder> m_member;
    std::size_t m_member_depth = 0;
};

// A missing or null "args" gives an empty object, the same result the streaming reader gives, so
// handlers see no difference between the two ways of reading.
std::expected<dorvex::json, ArgumentsFault> read_all_arguments(std::string_view message, json_limits limits) {
    auto parsed = parse_json(message, limits);
    if (!parsed || !parsed->is_object()) {
        return std::unexpected(ArgumentsFault::malformed);
    }
    const auto found = parsed->find("args");
    if (found == parsed->end() || found->is_null()) {
        return dorvex::json::object();
    }
    if (!found->is_object()) {
        return std::unexpected(ArgumentsFault::not_an_object);
    }
    return std::move(*found);
}

} // namespace

Responder::Responder(sink deliver, dorvex::json unanswered)
    : m_deliver(std::move(deliver)), m_unanswered(std::move(unanswered)) {}

// A responder that still owes an answer sends its rejection before it takes over the other one's
// duty, or the first call would be left waiting. The self-assignment test keeps a pending call
// from being rejected by accident.
Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (m_deliver) {
            send({false, std::move(m_unanswered)});
        }
        m_deliver = std::move(other.m_deliver);
        m_unanswered = std::move(other.m_unanswered);
    }
    return *this;
}

// An answered responder has an empty m_deliver and sends nothing here. Exceptions from the
// delivery are caught in send, so they do not leave the destructor.
Responder::~Responder() {
    if (m_deliver) {
        send({false, std::move(m_unanswered)});
    }
}

void Responder::resolve(dorvex::json value) {
    send({true, std::move(value)});
}
void Responder::reject(dorvex::json value) {
    send({false, std::move(value)});
}

void Responder::send(Answer answer) {
    if (!m_deliver) {
        return;
    }
    // Emptied before the delivery runs, so another answer attempted during it, or the destructor
    // afterwards, finds nothing to send. The explicit null avoids relying on what a move leaves
    // behind.
    auto deliver = std::move(m_deliver);
    m_deliver = nullptr;
    try {
        deliver(std::move(answer));
    } catch (...) { // NOLINT(bugprone-empty-catch): an answer that cannot be carried has nobody to go to
        // The page is gone or the answer could not be carried; nothing is left to tell.
    }
}

// An empty optional means that the names are not known, and read_arguments then builds all of
// "args". An empty list is different: it builds no member at all.
std::optional<ArgumentNames> CommandHandler::argument_names(std::string_view command) const {
    return m_names ? m_names(command) : std::nullopt;
}

std::expected<dorvex::json, ArgumentsFault>
read_arguments(std::string_view message, std::optional<ArgumentNames> names, json_limits limits) {
    // Checked ahead of both ways of reading, since argument_reader is given the depth limit but
    // not the size.
    if (message.size() > limits.max_bytes) {
        return std::unexpected(ArgumentsFault::malformed);
    }
    if (!names) {
        return read_all_arguments(message, limits);
    }
    argument_reader reader(*names, limits.max_depth);
    bool parsed = false;
    try {
        parsed =
            dorvex::json::sax_parse(message, &reader, dorvex::json::input_format_t::json, /*strict=*/true);
    } catch (...) {
        parsed = false;
    }
    if (!parsed) {
        return std::unexpected(ArgumentsFault::malformed);
    }
    return reader.take();
}

} // namespace dorvex::runtime
