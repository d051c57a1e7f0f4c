"""Finding, starting and connecting to the local server: the registry store's
LocalServer32 entry of a class, the runtime directory's socket, and a server
started with -Embedding when none answers."""

import errno
import fcntl
import os
import resource
import select
import signal
import socket
import sqlite3
import stat
import threading
import time
import urllib.parse

from ._connection import SOCKET_NAME, Connection
from ._errors import (ComError, CO_E_SERVER_EXEC_FAILURE, E_ACCESSDENIED, E_INVALIDARG,
                      REGDB_E_CLASSNOTREG, RPC_E_ACCESS_DENIED, RPC_E_DISCONNECTED,
                      RPC_E_VERSION_MISMATCH)

START_TIMEOUT = 10.0
FIRST_RETRY = 0.00025
LONGEST_RETRY = 0.02
# The started server says it listens on a socket it gets as descriptor 3; a
# server that never says so is still polled for, this often.
READY_VARIABLE = "OVRA_READY_FD"
READY_FD = 3
READY_FALLBACK = 0.005

# A store is marked "OVRG" in its header and carries its schema version.
_APPLICATION_ID = 0x4F565247
_SCHEMA_VERSION = 1
_REG_SZ, _REG_EXPAND_SZ = 1, 2
# HKEY_CLASSES_ROOT reads the per-user copy of a value first, then the machine's.
_CLASSES_ROOTS = (("HKEY_CURRENT_USER", "Software", "Classes"),
                  ("HKEY_LOCAL_MACHINE", "Software", "Classes"))


def _env(name):
    return os.environ.get(name) or ""


def home_directory():
    """$OVRA_HOME, else $XDG_STATE_HOME/ovra (absolute only), else ~/.local/state/ovra."""
    if _env("OVRA_HOME"):
        return _env("OVRA_HOME")
    state = _env("XDG_STATE_HOME")
    if state and os.path.isabs(state):
        return os.path.join(state, "ovra")
    return os.path.join(os.path.expanduser("~"), ".local", "state", "ovra")


def runtime_directory():
    """The runtime directory, created with mode 0700 when missing; refused unless it
    is a real directory of this user that no one else may enter."""
    if _env("OVRA_RUNTIME_DIR"):
        path = _env("OVRA_RUNTIME_DIR")
    elif _env("XDG_RUNTIME_DIR") and os.path.isabs(_env("XDG_RUNTIME_DIR")):
        path = os.path.join(_env("XDG_RUNTIME_DIR"), "ovra")
    else:
        path = "/tmp/ovra-%d" % os.geteuid()
    refused = "refusing runtime directory '%s': " % path
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        try:
            parent = os.path.dirname(path)
            if parent:
                os.makedirs(parent, mode=0o700, exist_ok=True)
            os.mkdir(path, 0o700)
            os.chmod(path, 0o700)  # the umask may have taken bits away
        except FileExistsError:
            pass  # a racing creator: judged below
        except OSError as e:
            raise ComError(CO_E_SERVER_EXEC_FAILURE,
                           description="cannot create runtime directory '%s': %s"
                           % (path, e.strerror)) from None
        info = os.lstat(path)
    except OSError as e:
        raise ComError(CO_E_SERVER_EXEC_FAILURE, description=refused + e.strerror) from None
    if stat.S_ISLNK(info.st_mode):
        reason = "it is a symbolic link"
    elif not stat.S_ISDIR(info.st_mode):
        reason = "it is not a directory"
    elif info.st_uid != os.geteuid():
        reason = "it is owned by uid %d, not %d" % (info.st_uid, os.geteuid())
    elif stat.S_IMODE(info.st_mode) != 0o700:
        reason = "its mode is %04o, not 0700" % stat.S_IMODE(info.st_mode)
    else:
        return path
    raise ComError(CO_E_SERVER_EXEC_FAILURE, description=refused + reason)


def socket_path():
    return os.path.join(runtime_directory(), SOCKET_NAME)


def _registry_value(db, roots, key_path, value_name):
    """A string value through the merged view of the given roots, or None."""
    for root in roots:
        key = None
        for name in root + tuple(key_path):
            # The roots have no parent; names compare with ASCII letters folded.
            row = db.execute("SELECT id FROM registry_keys WHERE parent IS ? AND folded = ?",
                             (key, _fold(name))).fetchone()
            if row is None:
                break
            key = row[0]
        else:
            row = db.execute("SELECT type, data FROM registry_values WHERE key = ? AND folded = ?",
                             (key, _fold(value_name))).fetchone()
            if row is not None and row[0] in (_REG_SZ, _REG_EXPAND_SZ):
                return bytes(row[1]).split(b"\0", 1)[0].decode("utf-8", "replace")
    return None


def _fold(name):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in name)


def find_server_executable(clsid):
    """ServerExecutable of HKEY_CLASSES_ROOT\\CLSID\\{clsid}\\LocalServer32."""
    store = os.path.join(home_directory(), "registry.db")
    missing = "class %s has no local server registered" % clsid
    register = "; register the server for this user with 'ovraSDK /RegServerPerUser'"
    if not os.path.exists(store):
        raise ComError(REGDB_E_CLASSNOTREG, description=missing + " (no registry store at %s)"
                       % store + register)
    try:
        # Read only: the store is never created or changed from here.
        db = sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(store), uri=True, timeout=5)
        try:
            application_id = db.execute("PRAGMA application_id").fetchone()[0]
            version = db.execute("PRAGMA user_version").fetchone()[0]
            if application_id != _APPLICATION_ID or version != _SCHEMA_VERSION:
                raise ComError(REGDB_E_CLASSNOTREG, description="'%s' is not a registry store "
                               "this client reads" % store)
            executable = _registry_value(db, _CLASSES_ROOTS,
                                         ("CLSID", clsid, "LocalServer32"), "ServerExecutable")
        finally:
            db.close()
    except sqlite3.Error as e:
        raise ComError(REGDB_E_CLASSNOTREG,
                       description="registry store '%s': %s" % (store, e)) from None
    if not executable:
        raise ComError(REGDB_E_CLASSNOTREG, description=missing + register)
    return executable


_MAX_LINK_HOPS = 40


def _untrusted(info, folder):
    """What is wrong with one file or folder, or None. Anybody else who may write a
    folder could replace what is in it, unless it is sticky (as /tmp is)."""
    if info.st_uid not in (os.geteuid(), 0):
        return "is owned by uid %d, neither this user nor root" % info.st_uid
    if folder and info.st_mode & stat.S_ISVTX:
        return None
    if info.st_mode & stat.S_IWOTH:
        return "is writable by every user"
    if info.st_mode & stat.S_IWGRP:
        return "is writable by its group"
    return None


def check_trust(executable):
    """Refuses (E_ACCESSDENIED) a server executable that anybody but this user or
    root could have changed: the file, and every folder from the root down on the
    way to it (those holding links included), as the C++ client judges it."""
    refused = "the registered server %s refused: " % executable
    pending = [name for name in reversed(executable.split("/")) if name]
    current = "/"
    why = _untrusted(os.stat("/"), True)
    if why:
        raise ComError(E_ACCESSDENIED, description=refused + "its folder / " + why)
    hops = 0
    while pending:
        name = pending.pop()
        if name == ".":
            continue
        if name == "..":
            current = os.path.dirname(current)  # judged on the way in
            continue
        path = os.path.join(current, name)
        try:
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                hops += 1
                if hops > _MAX_LINK_HOPS:
                    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP))
                target = os.readlink(path)
        except OSError as e:
            code = (CO_E_SERVER_EXEC_FAILURE if e.errno in (errno.ENOENT, errno.ENOTDIR)
                    else E_ACCESSDENIED)
            raise ComError(code, description="cannot start %s: %s: %s"
                           % (executable, path, e.strerror)) from None
        if stat.S_ISLNK(info.st_mode):
            if target.startswith("/"):
                current = "/"
            pending += [n for n in reversed(target.split("/")) if n]
            continue
        if not pending:
            why = (_untrusted(info, False) if stat.S_ISREG(info.st_mode)
                   else "is not a regular file")
            if why:
                raise ComError(E_ACCESSDENIED, description=refused + path + " " + why)
            return
        if not stat.S_ISDIR(info.st_mode):
            raise ComError(CO_E_SERVER_EXEC_FAILURE, description="cannot start %s: %s: %s"
                           % (executable, path, os.strerror(errno.ENOTDIR)))
        why = _untrusted(info, True)
        if why:
            raise ComError(E_ACCESSDENIED, description=refused + "its folder " + path + " " + why)
        current = path
    raise ComError(E_ACCESSDENIED, description=refused + "it is not a regular file")


def _nobody_serves(path):
    """True when nobody holds the server's lock file: no server runs or starts."""
    try:
        fd = os.open(path + ".lock", os.O_RDWR | os.O_CLOEXEC)
    except OSError:
        return True
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except OSError:
        return False
    finally:
        os.close(fd)


def _readiness_pair():
    """This process's end of the readiness socket and the server's descriptor,
    or (None, None) when none can be made (the server is then only polled for)."""
    try:
        own, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    except OSError:
        return None, None
    server_fd = theirs.detach()
    if server_fd <= READY_FD:
        # dup2 onto itself would leave it close-on-exec.
        try:
            moved = fcntl.fcntl(server_fd, fcntl.F_DUPFD_CLOEXEC, READY_FD + 1)
        except OSError:
            own.close()
            return None, None
        finally:
            os.close(server_fd)
        server_fd = moved
    return own, server_fd


def _open_descriptors():
    """The descriptors this process holds now."""
    try:
        return [int(name) for name in os.listdir("/proc/self/fd")]
    except OSError:
        # Without /proc: every number up to the limit (closing a free one is no error).
        soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
        return range(min(soft, 1 << 16))


def _spawn(executable):
    """The started server's process id and this process's end of its readiness
    socket (or None)."""
    if not executable.startswith("/"):
        raise ComError(CO_E_SERVER_EXEC_FAILURE, description="the registered server \"%s\" is "
                       "not an absolute path" % executable)
    # It runs with all of this user's rights: only a file nobody else could have changed.
    check_trust(executable)
    ready, server_fd = _readiness_pair()
    environment = {k: v for k, v in os.environ.items() if k != READY_VARIABLE}
    # First, while this process's descriptors are where they were.
    actions = []
    if server_fd is not None:
        environment[READY_VARIABLE] = str(READY_FD)
        actions.append((os.POSIX_SPAWN_DUP2, server_fd, READY_FD))
    # Its own session, default signal handling and an empty signal mask, standard
    # streams on /dev/null: nothing of this process's terminal or signals reaches it.
    actions += [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    # Nothing else of this process's: a pipe or a listener it holds must not stay
    # open for as long as the server runs.
    kept = READY_FD if server_fd is not None else 2
    actions += [(os.POSIX_SPAWN_CLOSE, fd) for fd in _open_descriptors() if fd > kept]
    try:
        pid = os.posix_spawn(executable, [executable, "-Embedding"], environment,
                             file_actions=actions, setsid=True, setsigmask=(),
                             setsigdef=set(signal.valid_signals()) - {signal.SIGKILL,
                                                                      signal.SIGSTOP})
    except OSError as e:
        if ready is not None:
            ready.close()
        raise ComError(CO_E_SERVER_EXEC_FAILURE,
                       description="cannot start %s: %s" % (executable, e.strerror)) from None
    finally:
        if server_fd is not None:
            os.close(server_fd)
    return pid, ready


def _wait_for_readiness(ready, limit):
    """Waits at most limit seconds for the server to say it listens or to drop
    its end (it ended, or gave way to another server). Returns the socket while
    neither has happened, else None: either answer is the last."""
    try:
        readable, _, _ = select.select([ready], [], [], max(limit, 0))
        if not readable:
            return ready
        ready.recv(1, socket.MSG_DONTWAIT)
    except (BlockingIOError, InterruptedError):
        return ready
    except OSError:
        pass
    ready.close()
    return None


def _reap_later(pid):
    # The server outlives this call; its exit status is collected when it ends.
    threading.Thread(target=lambda: _wait(pid, 0), daemon=True).start()


def _wait(pid, flags):
    try:
        return os.waitpid(pid, flags)
    except ChildProcessError:
        return pid, 0


def _final(error):
    # A refusal by a server that is there: waiting longer will not change it.
    return error.hresult in (RPC_E_ACCESS_DENIED, RPC_E_VERSION_MISMATCH, E_INVALIDARG)


def _ended(status):
    if os.WIFEXITED(status):
        return "exit status %d" % os.WEXITSTATUS(status)
    return "signal %d" % os.WTERMSIG(status)


def connect(executable, path=None, start_timeout=START_TIMEOUT):
    """A connection to the server at path; when none answers and executable is
    given, starts it and waits for it to answer. All of it, handshakes included,
    ends within start_timeout seconds."""
    path = path or socket_path()
    deadline = time.monotonic() + start_timeout
    try:
        return Connection.open(path, deadline=deadline)
    except ComError as e:
        if _final(e):
            raise
        problem = e.description
    if not executable:
        raise ComError(RPC_E_DISCONNECTED, description="no server is running (%s)" % problem)

    child, ready = _spawn(executable)
    try:
        return _await_server(executable, path, start_timeout, deadline, child, ready)
    finally:
        if ready is not None:
            ready.close()


def _await_server(executable, path, start_timeout, deadline, child, ready):
    running, status = True, 0
    retry = FIRST_RETRY
    while True:
        try:
            connection = Connection.open(path, deadline=deadline)
            break
        except ComError as e:
            if _final(e):
                if running:
                    _reap_later(child)
                raise
            problem = e.description
        if running:
            pid, status = _wait(child, os.WNOHANG)
            running = pid != child
        # A child that lost the race to another server exits; that server answers soon.
        if not running and _nobody_serves(path):
            raise ComError(CO_E_SERVER_EXEC_FAILURE, description="%s ended (%s) before it "
                           "answered" % (executable, _ended(status)))
        if time.monotonic() >= deadline:
            if running:
                # Given up on: it must not start serving later with nobody asking.
                os.kill(child, signal.SIGTERM)
                _reap_later(child)
            raise ComError(CO_E_SERVER_EXEC_FAILURE, description="%s did not answer within %d ms "
                           "(%s)" % (executable, start_timeout * 1000, problem))
        if ready is not None:
            ready = _wait_for_readiness(ready, min(READY_FALLBACK, deadline - time.monotonic()))
            continue
        time.sleep(retry)
        retry = min(retry * 2, LONGEST_RETRY)
    if running and connection.server_pid != child:
        # Our server lost the race: it exits on finding the socket taken. Waiting
        # for that keeps it from taking over later, once the winner has ended.
        while running and time.monotonic() < deadline:
            pid, status = _wait(child, os.WNOHANG)
            running = pid != child
            if running:
                time.sleep(LONGEST_RETRY)
        if running:
            os.kill(child, signal.SIGTERM)
    if running:
        _reap_later(child)
    return connection
