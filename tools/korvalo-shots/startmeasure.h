#pragma once

#include <QString>

class Model;
class MainWindow;

// The start-up and responsiveness measurement of scripts/bench-start. Started with
// `korvalo-shots measure-start FILE`, the tool notes when the window is first shown, that is when
// the display server has taken its first frame (from KORVALO_STARTED_AT_MS, the wall-clock
// milliseconds when the process was launched), accepts the terms gate if it opens, times the event
// loop every 10 ms from then on while the first load runs and for a moment after it was published
// (while the screens take the result in), then writes FILE as JSON and quits:
//   {"windowShownMs": …, "loadMs": …, "firstPersonMs": …, "maxLatencyMs": …, "maxLatencyAtMs": …,
//    "p99LatencyMs": …, "people": …, "unlockMs": …}
// firstPersonMs is the time from the launch to the first load's people being taken in by the screens.
// A latency is how much later than asked a 10 ms timer fired; maxLatencyAtMs is when the longest
// one ended, in milliseconds since the load began.
namespace StartMeasure {

// With `paneShown`, a pane other than the people list was asked for at the start: its screen takes
// the result in (and may start work of its own, as the duplicates scan does) for longer, so the
// ticks count for three seconds after the publication instead of a moment.
// With `unlockPassword`, the window starts locked (the caller stored a lock record for it): once it
// is shown the password is typed and submitted as a person would, and the ticks count from then on,
// through the check, the unlock and the load that follows; unlockMs is the time from the submission
// to the unlock.
void begin(MainWindow& window, Model& model, const QString& file, bool paneShown = false,
           const QString& unlockPassword = QString());

} // namespace StartMeasure
