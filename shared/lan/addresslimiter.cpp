/*
 * Keeps one token bucket per peer address in a map capped at maxAddresses. A bucket is created on
 * an address's first request. Before an insert would pass the cap, makeRoom() evicts.
 */
#include "addresslimiter.h"

#include <algorithm>

// maxAddresses is raised to at least 1, so a full map is never empty and makeRoom() always has a
// bucket to drop.
AddressLimiter::AddressLimiter(const MonotonicClock &clock, int burst, double perSecond,
                               int maxAddresses)
    : m_clock(&clock),
      m_burst(burst),
      m_perSecond(perSecond),
      m_maxAddresses(std::max(1, maxAddresses)) {}

bool AddressLimiter::take(const QByteArray &address) {
    auto found = m_buckets.find(address);
    if (found == m_buckets.end()) {
        if (int(m_buckets.size()) >= m_maxAddresses)
            makeRoom();
        found = m_buckets.emplace(address, RateLimiter(*m_clock, m_burst, m_perSecond)).first;
    }
    return found->second.take();
}

void AddressLimiter::makeRoom() {
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        if (it->second.isFull())
            it = m_buckets.erase(it);
        else
            ++it;
    }
    if (int(m_buckets.size()) < m_maxAddresses)
        return;
    // Every bucket left is below full; the highest level is the address that has been held back
    // least.
    const auto fullest = std::max_element(
        m_buckets.begin(), m_buckets.end(),
        [](const auto &a, const auto &b) { return a.second.level() < b.second.level(); });
    m_buckets.erase(fullest);
}
