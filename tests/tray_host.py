#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop's tray on the session bus, for the tray test: the status-notifier watcher with
# a host registered, and the calls a panel makes on an item; and a desktop's global menu.
#   tray_host.py check             exits 0 when the modules it needs are there
#   tray_host.py serve             owns the watcher; prints each item's service as it registers
#   tray_host.py globalmenu        owns the global menu's registrar; prints each window that
#                                  registers its menu
#   tray_host.py activate SERVICE  a left click on the item
#   tray_host.py menu SERVICE      prints the labels of the item's menu, one a line
#   tray_host.py click SERVICE L   clicks the menu entry labelled L
import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
REGISTRAR = "com.canonical.AppMenu.Registrar"

# Clients read the watcher's properties through its introspection data.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A path alone names an object of the caller.
        if service.startswith("/"):
            service = sender
        if service not in self.items:
            self.items.append(service)
            print(service, flush=True)
            self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION


def serve():
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    # A host of its own, as a panel's tray registers one.
    host = dbus.service.BusName("org.kde.StatusNotifierHost-test", bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del watcher, host, name


class Registrar(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/com/canonical/AppMenu/Registrar")

    @dbus.service.method(REGISTRAR, in_signature="uo")
    def RegisterWindow(self, window, path):
        print("registered", int(window), path, flush=True)

    @dbus.service.method(REGISTRAR, in_signature="u")
    def UnregisterWindow(self, window):
        pass

    @dbus.service.method(REGISTRAR, in_signature="u", out_signature="so")
    def GetMenuForWindow(self, window):
        return "", dbus.ObjectPath("/")


def globalmenu():
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    registrar = Registrar(bus)
    name = dbus.service.BusName(REGISTRAR, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del registrar, name


def item(service):
    return dbus.SessionBus().get_object(service, "/StatusNotifierItem")


def menu(service):
    obj = item(service)
    path = obj.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    m = dbus.SessionBus().get_object(service, path)
    # A panel asks whether the menu needs updating before it shows it.
    m.AboutToShow(dbus.Int32(0), dbus_interface=MENU)
    _, layout = m.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                            dbus_interface=MENU)
    entries = []
    for child in layout[2]:
        cid, props, _ = child
        if props.get("visible", True) and props.get("type", "standard") != "separator":
            entries.append((int(cid), str(props.get("label", ""))))
    return m, entries


def main():
    cmd = sys.argv[1]
    if cmd == "check":
        from dbus.mainloop.glib import DBusGMainLoop  # noqa: F401
        from gi.repository import GLib  # noqa: F401
    elif cmd == "serve":
        serve()
    elif cmd == "globalmenu":
        globalmenu()
    elif cmd == "activate":
        item(sys.argv[2]).Activate(dbus.Int32(10), dbus.Int32(10), dbus_interface=ITEM)
    elif cmd == "menu":
        for _, label in menu(sys.argv[2])[1]:
            print(label)
    elif cmd == "click":
        m, entries = menu(sys.argv[2])
        ids = [cid for cid, label in entries if label == sys.argv[3]]
        if not ids:
            sys.exit("no entry " + sys.argv[3])
        m.Event(dbus.Int32(ids[0]), "clicked", dbus.Int32(0), dbus.UInt32(0), dbus_interface=MENU)
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
