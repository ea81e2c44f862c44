// GNOME Shell 43 and 44 load an extension as a legacy script with imports.*.
const { Gio, GLib, Meta } = imports.gi;
const Main = imports.ui.main;

