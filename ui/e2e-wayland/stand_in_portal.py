#!/usr/bin/python3
"""A desktop portal with global shortcuts, on the session bus it is given, for the journeys.

It answers Register, CreateSession and BindShortcuts as KDE Plasma 6 and GNOME 48 do, binding
the shortcut it is asked for; each line "press" on standard input is the user pressing the
bound key (an Activated signal for every session). It prints "ready" once it owns the name,
and every call it answers as "call <method> <argument>".
"""
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
XML = """<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>"""

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
sessions = []


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


def respond(invocation, sender, token, results):
    request = f"{PATH}/request/{sender_part(sender)}/{token}"
    invocation.return_value(GLib.Variant("(o)", (request,)))
    bus.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                    GLib.Variant("(ua{sv})", (0, results)))


def on_call(connection, sender, path, interface, method, params, invocation):
    args = params.unpack()
    if method == "Register":
        print("call Register", args[0], flush=True)
        invocation.return_value(None)
    elif method == "CreateSession":
        options = args[0]
        session = f"{PATH}/session/{sender_part(sender)}/{options['session_handle_token']}"
        sessions.append(session)
        print("call CreateSession", session, flush=True)
        respond(invocation, sender, options["handle_token"],
                {"session_handle": GLib.Variant("o", session)})
    elif method == "BindShortcuts":
        _, shortcuts, _, options = args
        bound = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                        "trigger_description": GLib.Variant("s", "Ctrl+Alt+P")})
                 for sid, props in shortcuts]
        print("call BindShortcuts", ",".join(f"{sid}={props.get('preferred_trigger', '')}" for sid, props in shortcuts),
              flush=True)
        respond(invocation, sender, options["handle_token"], {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_get(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


node = Gio.DBusNodeInfo.new_for_xml(XML)
for info in node.interfaces:
    bus.register_object(PATH, info, on_call, on_get, None)


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "press":
        for session in sessions:
            bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                            GLib.Variant("(osta{sv})", (session, "capture", 1, {})))
        bus.flush_sync(None)
        print("pressed", flush=True)
    return True


loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               lambda *a: print("ready", flush=True), lambda *a: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  on_input)
loop.run()
