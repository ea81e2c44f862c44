// Quorvin's window watch: tells Quorvin which window is in front, and brings
// one forward or minimises it when Quorvin asks. It exports one object on
// the shell's own session-bus connection and touches nothing else: no
// settings, no files, no other windows' contents.
//
// This body is shared by both extension formats; each format's head binds
// Gio, GLib and Main, and its tail hands QuorvinWatch to the shell.

const WATCH_PATH = '/app/quorvin/ShellWatch';
const WATCH_XML = `<node>
  <interface name="app.quorvin.ShellWatch1">
    <method name="GetFocus">
      <arg type="b" direction="out" name="focused"/>
      <arg type="t" direction="out" name="window"/>
      <arg type="s" direction="out" name="wm_class"/>
      <arg type="s" direction="out" name="app_id"/>
      <arg type="s" direction="out" name="sandboxed_app_id"/>
      <arg type="s" direction="out" name="title"/>
      <arg type="u" direction="out" name="pid"/>
    </method>
    <method name="ListWindows">
      <arg type="a(tssssu)" direction="out" name="windows"/>
    </method>
    <method name="Activate">
      <arg type="t" direction="in" name="window"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <method name="Minimize">
      <arg type="t" direction="in" name="window"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <signal name="FocusChanged">
      <arg type="b" name="focused"/>
      <arg type="t" name="window"/>
      <arg type="s" name="wm_class"/>
      <arg type="s" name="app_id"/>
      <arg type="s" name="sandboxed_app_id"/>
      <arg type="s" name="title"/>
      <arg type="u" name="pid"/>
    </signal>
    <signal name="Stopped"/>
  </interface>
</node>`;

// The facts of one window, in the interface's order after `focused`.
function windowFacts(win) {
    const pid = win.get_pid();
    return [
        win.get_id(),
        win.get_wm_class() || '',
        win.get_gtk_application_id() || '',
        win.get_sandboxed_app_id() || '',
        win.get_title() || '',
        pid > 0 ? pid : 0,
    ];
}

// The windows a user switches between: no docks, menus or tooltips.
function isUserWindow(win) {
    if (win.is_skip_taskbar())
        return false;
    const type = win.get_window_type();
    return type === Meta.WindowType.NORMAL || type === Meta.WindowType.DIALOG ||
        type === Meta.WindowType.MODAL_DIALOG || type === Meta.WindowType.UTILITY;
}

function findWindow(id) {
    return global.display.list_all_windows().find(win => win.get_id() === id) || null;
}

class QuorvinWatch {
    enable() {
        // Window ids, the one focused last first.
        this._focusOrder = [];
        this._focused = null;
        this._focusedSignals = [];
        this._dbus = Gio.DBusExportedObject.wrapJSObject(WATCH_XML, this);
        this._dbus.export(Gio.DBus.session, WATCH_PATH);
        this._focusSignal = global.display.connect('notify::focus-window', () => this._onFocus());
        this._onFocus();
    }

    disable() {
        global.display.disconnect(this._focusSignal);
        this._focusSignal = 0;
        this._followWindow(null);
        // Quorvin would otherwise keep the last window it heard of in front.
        this._dbus.emit_signal('Stopped', null);
        this._dbus.unexport();
        this._dbus = null;
    }

    // Follows the focused window's title and class, which an application
    // may change at any time (a browser's title is its tab).
    _followWindow(win) {
        if (this._focused)
            this._focusedSignals.forEach(id => this._focused.disconnect(id));
        this._focusedSignals = [];
        this._focused = win;
        if (!win)
            return;
        const changed = () => this._emitFocus();
        this._focusedSignals = [
            win.connect('notify::title', changed),
            win.connect('notify::wm-class', changed),
            win.connect('notify::gtk-application-id', changed),
            win.connect('unmanaged', () => {
                if (this._focused === win)
                    this._followWindow(null);
            }),
        ];
    }

    _onFocus() {
        const win = global.display.focus_window;
        if (win) {
            const id = win.get_id();
            this._focusOrder = [id, ...this._focusOrder.filter(other => other !== id)];
        }
        this._followWindow(win);
        this._emitFocus();
    }

    _focusTuple() {
        const win = global.display.focus_window;
        if (!win)
            return [false, 0, '', '', '', '', 0];
        return [true, ...windowFacts(win)];
    }

    _emitFocus() {
        if (this._dbus)
            this._dbus.emit_signal('FocusChanged', new GLib.Variant('(btssssu)', this._focusTuple()));
    }

    GetFocus() {
        return this._focusTuple();
    }

    // The window focused last first, so that Quorvin brings back the window
    // of an application the user had last. The order is kept here, from the
    // focus changes themselves: the shell's own lists are stacking or
    // alt-tab orders, which need not follow focus requests at once.
    ListWindows() {
        const rank = win => {
            const index = this._focusOrder.indexOf(win.get_id());
            return index < 0 ? this._focusOrder.length : index;
        };
        const windows = global.display.list_all_windows().filter(isUserWindow);
        windows.sort((a, b) => rank(a) - rank(b));
        const present = new Set(windows.map(win => win.get_id()));
        this._focusOrder = this._focusOrder.filter(id => present.has(id));
        return windows.map(windowFacts);
    }

    Activate(id) {
        const win = findWindow(id);
        if (!win)
            return false;
        // Also leaves the overview and brings a minimised window back.
        Main.activateWindow(win);
        return true;
    }

    Minimize(id) {
        const win = findWindow(id);
        if (!win || !win.can_minimize())
            return false;
        win.minimize();
        return win.minimized;
    }
}
