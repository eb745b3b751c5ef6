'''BlueZ stand-in for hovi's Bluetooth tests (a python3-dbusmock template)

On top of dbusmock's bluez5 template: the profile manager remembers who
registered which UUID (one registrant per UUID, as in bluetoothd), and a
device's ConnectProfile hands the registrant a connected socket whose other
end is bridged to the pseudo-terminal of a simulated logger.

Run: python3 -m dbusmock --template bluez_logger_mock.py, with
DBUS_SYSTEM_BUS_ADDRESS naming the bus. Control methods (org.bluez.Mock on /):
  AddAdapter(name, system_name) -> path              (bluez5's)
  SetAdapterPowered(name, powered)
  AddLoggerDevice(adapter, address, alias, paired, serial_port) -> path
  ConnectDevice(adapter, address)                    (bluez5's: Connected = true)
  SetConnectBehaviour(device_path, behaviour)        "ok", "silent" (never answers) or
                                                     "<error name>:<message>"
  SetLogger(device_path, port_path, argv)            what a connection bridges to
  LinkState(device_path) -> s                        none, open, closed-by-host,
                                                     closed-by-logger
  ProfileOwner(uuid) -> s                            the registrant's bus name or ""
  SetUnregisterDelay(ms)                             UnregisterProfile is handled (and
                                                     answered) only after ms
  UnansweredConnects() -> u                          ConnectProfile calls left waiting
  EndLink(device_path, how)                          calls the registrant's Profile1 "how"
                                                     ("RequestDisconnection", as
                                                     `bluetoothctl disconnect` makes
                                                     bluetoothd do, or "Release", which
                                                     also drops the registration); the
                                                     bridge stays up, so only hovi's
                                                     answer can end the link
  LinkEndState(device_path) -> s                     none, asked, answered or
                                                     "error: <name>"
  SetStopHearingAfter(device_path, command, nth)     the device's next link stops hearing
                                                     the host once the logger's reply to
                                                     the host's nth command line equal to
                                                     command is on its way: the link's end
                                                     shuts its read side first, so the
                                                     host reads that reply whole while its
                                                     next write fails at once (EPIPE); the
                                                     logger never sees that command
'''

import os
import select
import socket
import subprocess
import termios
import threading
import time
import tty

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import mockobject
from dbusmock.templates import bluez5

BUS_NAME = bluez5.BUS_NAME
MAIN_OBJ = bluez5.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MOCK_IFACE = bluez5.BLUEZ_MOCK_IFACE
ADAPTER_IFACE = bluez5.ADAPTER_IFACE
DEVICE_IFACE = bluez5.DEVICE_IFACE
PROFILE_MANAGER_IFACE = bluez5.PROFILE_MANAGER_IFACE
PROFILE_IFACE = 'org.bluez.Profile1'
SERIAL_PORT_UUID = '00001101-0000-1000-8000-00805f9b34fb'

# How long a started simulator may take to print "ready".
SIMULATOR_START_S = 20

# uuid -> (bus name, object path) of its registrant
profiles = {}
# bus name -> name-owner watch, to drop a leaving registrant's profiles
owner_watches = {}
# device path -> "ok", "silent" or "<error name>:<message>"
behaviours = {}
# the callbacks of ConnectProfile calls left unanswered
silenced = []
# device path -> (port path, argv): argv empty when the test runs the simulator
loggers = {}
# device path -> state of its latest link; written by the bridge threads
links = {}
links_lock = threading.Lock()
# how long UnregisterProfile waits before it is handled, in milliseconds
unregister_delay_ms = [0]
# device path -> how our latest call ending its link went
link_ends = {}
# device path -> (command, nth) for its next link: see SetStopHearingAfter
stop_hearing = {}

# bluez5's control methods this template keeps as they are.
AddAdapter = bluez5.AddAdapter
RemoveAdapter = bluez5.RemoveAdapter
ConnectDevice = bluez5.ConnectDevice
DisconnectDevice = bluez5.DisconnectDevice


def error(name, message):
    return dbus.exceptions.DBusException(message, name=name)


def set_method(obj, interface, name, function):
    '''Serve name on obj with a dbus-python method of ours (with sender or
    async callbacks, which dbusmock's own method table cannot pass on)'''
    obj.methods.setdefault(interface, {})[name] = (
        function._dbus_in_signature, function._dbus_out_signature, '', function)


def load(mock, parameters):
    bluez5.load(mock, parameters)
    manager = mockobject.objects['/org/bluez']
    set_method(manager, PROFILE_MANAGER_IFACE, 'RegisterProfile', RegisterProfile)
    set_method(manager, PROFILE_MANAGER_IFACE, 'UnregisterProfile', UnregisterProfile)


def forget_registrant(bus_name):
    for uuid, (owner, _path) in list(profiles.items()):
        if owner == bus_name:
            del profiles[uuid]
    watch = owner_watches.pop(bus_name, None)
    if watch is not None:
        watch.cancel()


@dbus.service.method(PROFILE_MANAGER_IFACE, in_signature='osa{sv}', out_signature='',
                     sender_keyword='sender')
def RegisterProfile(manager, path, uuid, _options, sender=None):
    uuid = str(uuid).lower()
    if uuid in profiles:
        raise error('org.bluez.Error.NotPermitted', 'UUID already registered')
    profiles[uuid] = (str(sender), str(path))
    if sender not in owner_watches:
        # bluetoothd drops the profiles of a program that leaves the bus.
        def owner_changed(new_owner, bus_name=str(sender)):
            if not new_owner:
                forget_registrant(bus_name)
        owner_watches[str(sender)] = manager.connection.watch_name_owner(str(sender), owner_changed)


@dbus.service.method(PROFILE_MANAGER_IFACE, in_signature='o', out_signature='',
                     sender_keyword='sender', async_callbacks=('reply', 'fail'))
def UnregisterProfile(_manager, path, sender=None, reply=None, fail=None):
    def handle():
        for uuid, (owner, registered_path) in list(profiles.items()):
            if owner == sender and registered_path == str(path):
                del profiles[uuid]
                reply()
                return False
        fail(error('org.bluez.Error.DoesNotExist', 'Does Not Exist'))
        return False

    if unregister_delay_ms[0] > 0:
        GLib.timeout_add(unregister_delay_ms[0], handle)
    else:
        handle()


def set_link_state(device_path, state):
    with links_lock:
        links[device_path] = state


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


class Deafness:
    '''Tells when the link stops hearing the host: at the end of the first
    line the logger sends after the host's nth command line equal to command'''

    def __init__(self, command, nth):
        self.command = command.encode()
        self.left = nth
        self.partial = b''
        self.awaiting = False

    def heard(self, data):
        '''Takes bytes from the host'''
        self.partial += data
        *lines, self.partial = self.partial.split(b'\n')
        for line in lines:
            if self.left > 0 and line.rstrip(b'\r') == self.command:
                self.left -= 1
                self.awaiting = self.left == 0

    def ends_reply(self, data):
        '''Whether bytes from the logger end the awaited reply (at a CR or LF,
        either of which ends a reply line for the host)'''
        return self.awaiting and (b'\r' in data or b'\n' in data)


def bridge(device_path, sock, port_fd, simulator, kept_copy, deafness):
    '''Copies bytes both ways between the socket end and the logger's port
    until either side ends, then closes the other. With deafness, the host
    is no longer heard from the moment it says; only its hang-up is watched.'''
    ended_by = 'closed-by-logger'
    poller = select.poll()
    poller.register(sock, select.POLLIN)
    poller.register(port_fd, select.POLLIN)
    hearing = True
    try:
        while True:
            ready = dict(poller.poll())
            if ready.get(sock.fileno(), 0):
                # Not hearing, only a hang-up or an error is reported.
                data = sock.recv(4096) if hearing else b''
                if not data:
                    ended_by = 'closed-by-host'
                    break
                if deafness is not None:
                    deafness.heard(data)
                write_all(port_fd, data)
            if ready.get(port_fd, 0):
                try:
                    data = os.read(port_fd, 4096)
                except OSError:  # EIO: the simulator hung up
                    data = b''
                if not data:
                    break
                if hearing and deafness is not None and deafness.ends_reply(data):
                    # Shut before the reply goes on, so the host cannot answer it in between.
                    sock.shutdown(socket.SHUT_RD)
                    poller.modify(sock, 0)
                    hearing = False
                sock.sendall(data)
    except OSError:
        ended_by = 'closed-by-host'
    set_link_state(device_path, ended_by)
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()
    os.close(kept_copy)
    os.close(port_fd)
    if simulator is not None:
        simulator.terminate()
        try:
            simulator.wait(timeout=10)
        except subprocess.TimeoutExpired:
            simulator.kill()
            simulator.wait()


def open_logger(device_path):
    '''Starts the device's simulator if the test gave a command, and opens
    its port raw; (fd, process) or raises'''
    port_path, argv = loggers.get(device_path, ('', []))
    if not port_path:
        raise error('org.bluez.Error.Failed', 'br-connection-create-socket')
    simulator = None
    if argv:
        simulator = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        deadline = time.monotonic() + SIMULATOR_START_S
        ready = False
        while not ready and time.monotonic() < deadline:
            waiting, _, _ = select.select([simulator.stdout], [], [], max(0, deadline - time.monotonic()))
            if not waiting:
                break
            line = simulator.stdout.readline()
            if not line:
                break
            ready = line.strip() == b'ready'
        if not ready:
            simulator.kill()
            simulator.wait()
            raise error('org.bluez.Error.Failed', 'br-connection-create-socket')
    port_fd = os.open(port_path, os.O_RDWR | os.O_NOCTTY | os.O_CLOEXEC)
    tty.setraw(port_fd, termios.TCSANOW)
    return port_fd, simulator


@dbus.service.method(DEVICE_IFACE, in_signature='s', out_signature='',
                     async_callbacks=('reply', 'fail'))
def ConnectProfile(device, uuid, reply=None, fail=None):
    uuid = str(uuid).lower()
    properties = device.props[DEVICE_IFACE]
    adapter = mockobject.objects[str(properties['Adapter'])]
    if not adapter.props[ADAPTER_IFACE]['Powered']:
        fail(error('org.bluez.Error.NotReady', 'br-connection-adapter-not-powered'))
        return
    if uuid not in [str(u).lower() for u in properties['UUIDs']] or uuid not in profiles:
        fail(error('org.bluez.Error.NotAvailable', 'br-connection-profile-unavailable'))
        return
    if not properties['Paired']:
        fail(error('org.bluez.Error.AuthenticationFailed', 'Authentication Failed'))
        return
    behaviour = behaviours.get(device.path, 'ok')
    if behaviour == 'silent':
        silenced.append((reply, fail))
        return
    if behaviour != 'ok':
        name, _, message = behaviour.partition(':')
        fail(error(name, message))
        return
    try:
        port_fd, simulator = open_logger(device.path)
    except (dbus.exceptions.DBusException, OSError) as e:
        fail(e if isinstance(e, dbus.exceptions.DBusException)
             else error('org.bluez.Error.Failed', 'br-connection-create-socket'))
        return

    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    kept_copy = [-1]
    passed = dbus.types.UnixFd(theirs)
    theirs.close()
    owner, profile_path = profiles[uuid]

    def bridge_in_background():
        set_link_state(device.path, 'open')
        deaf_after = stop_hearing.pop(device.path, None)
        deafness = Deafness(*deaf_after) if deaf_after else None
        threading.Thread(target=bridge, args=(device.path, ours, port_fd, simulator, kept_copy[0], deafness),
                         daemon=True).start()

    def handed_over():
        bridge_in_background()
        reply()

    def refused(e):
        os.close(kept_copy[0])
        ours.close()
        os.close(port_fd)
        if simulator is not None:
            simulator.terminate()
            simulator.wait()
        fail(error('org.bluez.Error.Failed', 'NewConnection: ' + str(e)))

    # Like bluetoothd, answer ConnectProfile only once NewConnection returned.
    device.connection.call_async(owner, profile_path, PROFILE_IFACE, 'NewConnection', 'oha{sv}',
                                 (dbus.ObjectPath(device.path), passed, dbus.Dictionary({}, signature='sv')),
                                 handed_over, refused)
    # Like bluetoothd, keep a copy of the passed end while the link lasts: the
    # program must shut the socket down, a close() alone leaves the link up.
    kept_copy[0] = passed.take()


@dbus.service.method(MOCK_IFACE, in_signature='sb', out_signature='')
def SetAdapterPowered(_self, adapter_name, powered):
    adapter = mockobject.objects['/org/bluez/' + adapter_name]
    adapter.UpdateProperties(ADAPTER_IFACE, {'Powered': dbus.Boolean(powered, variant_level=1)})


@dbus.service.method(MOCK_IFACE, in_signature='sssbb', out_signature='s')
def AddLoggerDevice(self, adapter_name, address, alias, paired, serial_port):
    path = bluez5.AddDevice(self, adapter_name, address, alias)
    device = mockobject.objects[path]
    uuids = [SERIAL_PORT_UUID.upper()] if serial_port else []
    # A phone's profiles, so that a device without the serial port still offers some.
    uuids += ['0000110a-0000-1000-8000-00805f9b34fb', '0000111f-0000-1000-8000-00805f9b34fb']
    device.paired = bool(paired)
    device.UpdateProperties(DEVICE_IFACE, {
        'UUIDs': dbus.Array(uuids, signature='s', variant_level=1),
        'Paired': dbus.Boolean(paired, variant_level=1),
    })
    set_method(device, DEVICE_IFACE, 'ConnectProfile', ConnectProfile)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetConnectBehaviour(_self, device_path, behaviour):
    behaviours[str(device_path)] = str(behaviour)


@dbus.service.method(MOCK_IFACE, in_signature='ssas', out_signature='')
def SetLogger(_self, device_path, port_path, argv):
    loggers[str(device_path)] = (str(port_path), [str(a) for a in argv])


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='s')
def LinkState(_self, device_path):
    with links_lock:
        return links.get(str(device_path), 'none')


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='s')
def ProfileOwner(_self, uuid):
    return profiles.get(str(uuid).lower(), ('', ''))[0]


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def SetUnregisterDelay(_self, milliseconds):
    unregister_delay_ms[0] = int(milliseconds)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def UnansweredConnects(_self):
    return len(silenced)


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def EndLink(self, device_path, how):
    device_path = str(device_path)
    if how not in ('RequestDisconnection', 'Release'):
        raise error('org.bluez.Mock.Error', 'EndLink: how is RequestDisconnection or Release')
    if SERIAL_PORT_UUID not in profiles:
        raise error('org.bluez.Mock.Error', 'EndLink: nobody holds the serial port profile')
    owner, profile_path = profiles[SERIAL_PORT_UUID]
    if how == 'Release':
        # bluetoothd releases a profile it drops: the registration is gone.
        del profiles[SERIAL_PORT_UUID]
        signature, arguments = '', ()
    else:
        signature, arguments = 'o', (dbus.ObjectPath(device_path),)
    link_ends[device_path] = 'asked'

    def answered(*_):
        link_ends[device_path] = 'answered'

    def failed(e):
        link_ends[device_path] = 'error: ' + str(e.get_dbus_name())

    self.connection.call_async(owner, profile_path, PROFILE_IFACE, str(how), signature, arguments,
                               answered, failed)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='s')
def LinkEndState(_self, device_path):
    return link_ends.get(str(device_path), 'none')


@dbus.service.method(MOCK_IFACE, in_signature='ssu', out_signature='')
def SetStopHearingAfter(_self, device_path, command, nth):
    if nth < 1:
        raise error('org.bluez.Mock.Error', 'SetStopHearingAfter: nth counts from 1')
    stop_hearing[str(device_path)] = (str(command), int(nth))
