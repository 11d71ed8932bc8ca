#pragma once

#include <QByteArray>
#include <map>

#include "shared/lan/ratelimiter.h"

class MonotonicClock;

// A RateLimiter per peer address, for as many addresses as `maxAddresses`. An address whose
// bucket has filled up again is no different from one never seen and is forgotten first; when
// every kept address is still being held back, the one nearest to full makes room, so peers that
// send in a loop stay held back however many other addresses come by.
class AddressLimiter {
public:
    AddressLimiter(const MonotonicClock &clock, int burst, double perSecond, int maxAddresses);

    // Takes one request's worth for `address`; false when its bucket is empty.
    bool take(const QByteArray &address);
    // Addresses kept now.
    int size() const { return int(m_buckets.size()); }
    void clear() { m_buckets.clear(); }

private:
    void makeRoom();

    const MonotonicClock *m_clock;
    int m_burst;
    double m_perSecond;
    int m_maxAddresses;
    std::map<QByteArray, RateLimiter> m_buckets;
};
