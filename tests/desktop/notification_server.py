#!/usr/bin/env python3
"""A stand-in desktop notification server on the session bus, for tests.

    notification_server.py --name gnome-shell            (GNOME: the program uses GSettings)
    notification_server.py --name stand-in --inhibitions (offers Inhibit/UnInhibit)

Prints "ready" once it owns org.freedesktop.Notifications, then one line per
call it answers ("Inhibit 1", "UnInhibit 1"), and "released 1 (holder gone)"
when a holder's connection goes without UnInhibit, as Plasma's server does.
"""

import argparse
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="UnInhibit"><arg type="u" direction="in"/></method>
    <property name="Inhibited" type="b" access="read"/>
  </interface>
</node>
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--inhibitions", action="store_true")
    args = parser.parse_args()

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    held = {}  # cookie -> holder's unique name
    watches = {}
    next_cookie = [1]
    loop = GLib.MainLoop()

    def say(text):
        print(text, flush=True)

    def holder_gone(connection, name, cookie):
        if cookie in held:
            del held[cookie]
            say(f"released {cookie} (holder gone)")
        Gio.bus_unwatch_name(watches.pop(cookie))

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", (args.name, "tests", "1", "1.2")))
        elif method == "GetCapabilities":
            caps = ["body", "actions"] + (["inhibitions"] if args.inhibitions else [])
            invocation.return_value(GLib.Variant("(as)", (caps,)))
        elif method == "Inhibit" and args.inhibitions:
            cookie = next_cookie[0]
            next_cookie[0] += 1
            held[cookie] = sender
            watches[cookie] = Gio.bus_watch_name_on_connection(
                connection, sender, Gio.BusNameWatcherFlags.NONE, None,
                lambda c, n, cookie=cookie: holder_gone(c, n, cookie))
            say(f"Inhibit {cookie} {params.unpack()[0]}")
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "UnInhibit" and args.inhibitions:
            cookie = params.unpack()[0]
            held.pop(cookie, None)
            if cookie in watches:
                Gio.bus_unwatch_name(watches.pop(cookie))
            say(f"UnInhibit {cookie}")
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("b", bool(held))

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, on_property, None)

    def on_name(connection, name):
        say("ready")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, lambda *_: (say("lost the name"), loop.quit()))
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
