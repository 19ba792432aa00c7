#include "runtime/command.hpp"

namespace dorvex::runtime {

Responder::Responder(sink deliver, dorvex::json unanswered)
    : m_deliver(std::move(deliver)), m_unanswered(std::move(unanswered)) {}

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

Responder::~Responder() {
    if (m_deliver) {
        send({false, std::move(m_unanswered)});
    }
}

void Responder::resolve(dorvex::json value) { send({true, std::move(value)}); }
void Responder::reject(dorvex::json value) { send({false, std::move(value)}); }

void Responder::send(Answer answer) {
    if (!m_deliver) {
        return;
    }
    auto deliver = std::move(m_deliver);
    m_deliver = nullptr;
    try {
        deliver(std::move(answer));
    } catch (...) {
        // The page is gone or the answer could not be carried; nothing is left to tell.
    }
}

} // namespace dorvex::runtime
