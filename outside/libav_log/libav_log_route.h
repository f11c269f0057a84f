// Where libavutil's messages go: to the log service, one line per message,
// marked with its severity, instead of to standard error. libavutil has one
// callback per process; every library that calls into libav* installs the
// route once, and each library's copy writes to the same log.
#pragma once

namespace kelvo::outside {

// Installs the route on the first call; later calls do nothing. Messages
// above libavutil's log level (av_log_set_level) stay dropped, as they are
// without the route. The calling library is kept loaded from then on, as
// libavutil holds the address of its callback.
void RouteLibavLog() noexcept;

}  // namespace kelvo::outside
