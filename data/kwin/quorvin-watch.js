// Quorvin's window watch for KWin (Plasma 5.27 and 6). Quorvin loads it over
// the session bus when its monitor starts and unloads it when it stops.
//
// It tells Quorvin, on every change that matters (a window came to the front,
// the front window was renamed, a window opened, closed or was minimised),
// which windows there are and which one is active, as one JSON text. It only
// ever calls out, never waits for an answer: KWin 6 stops running a script
// while a call it asked an answer for is pending. Quorvin acts on windows
// with one-shot scripts of its own. Quorvin accepts these calls from KWin's
// connection only.

var SERVICE = "app.quorvin.KWinWatch";
var PATH = "/app/quorvin/KWinWatch";
var INTERFACE = "app.quorvin.KWinWatch";

// KWin 6 renamed clients to windows.
var kwin6 = typeof workspace.windowList === "function";

function allWindows() {
    return kwin6 ? workspace.windowList() : workspace.clientList();
}

function activeWindow() {
    return kwin6 ? workspace.activeWindow : workspace.activeClient;
}

function handleOf(w) {
    return String(w.internalId);
}

// Application windows only: not the panel, the desktop or a tooltip.
function isAppWindow(w) {
    return !!w && (w.normalWindow || w.dialog) && !w.deleted;
}

function text(value) {
    return value === undefined || value === null ? "" : String(value);
}

function describe(w) {
    return {
        handle: handleOf(w),
        resourceClass: text(w.resourceClass),
        resourceName: text(w.resourceName),
        caption: text(w.caption),
        desktopFileName: text(w.desktopFileName),
        pid: typeof w.pid === "number" ? w.pid : -1,
        minimized: !!w.minimized
    };
}

// `gone` is a window being removed that the list may still hold.
function report(gone) {
    var list = allWindows();
    var windows = [];
    for (var i = 0; i < list.length; i++) {
        var w = list[i];
        if (!isAppWindow(w) || w === gone) continue;
        windows.push(describe(w));
    }
    var front = activeWindow();
    var active = isAppWindow(front) && front !== gone ? handleOf(front) : "";
    callDBus(SERVICE, PATH, INTERFACE, "Report",
             JSON.stringify({ kwin: kwin6 ? 6 : 5, active: active, windows: windows }));
}

function watchWindow(w) {
    if (!w) return;
    w.captionChanged.connect(function () { report(null); });
    if (w.minimizedChanged) w.minimizedChanged.connect(function () { report(null); });
}

var existing = allWindows();
for (var i = 0; i < existing.length; i++) watchWindow(existing[i]);

if (kwin6) {
    workspace.windowAdded.connect(function (w) { watchWindow(w); report(null); });
    workspace.windowRemoved.connect(function (w) { report(w); });
    workspace.windowActivated.connect(function () { report(null); });
} else {
    workspace.clientAdded.connect(function (w) { watchWindow(w); report(null); });
    workspace.clientRemoved.connect(function (w) { report(w); });
    workspace.clientActivated.connect(function () { report(null); });
}

report(null);
