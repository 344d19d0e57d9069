"""Anonymous FTP server on loopback for the tests (pyftpdlib).

Started by FtpTestServer with one argument, a JSON object:
  root           folder served as "/"
  port           port to listen on, 0 for a free one
  writable       anonymous users may also store, rename and delete
  brokenFiles    names whose download stops half-way with "426"
  stallFiles     names whose download stops half-way and then hangs
  listingDelay   seconds to wait before answering NLST
  extraListing   names added to every NLST answer after the real ones
  extraListingRepeat  times extraListing is repeated (default 1)
  passivePorts   [first, last]: the range the server's passive data ports come from
  user           {"name": ..., "password": ...}: a read-write user whose home is the root
  certFile       PEM certificate and key: explicit TLS ("AUTH TLS") is offered
  keyFile        the certificate's key when it is not in certFile
  throttle       bytes per second each data connection (plain or TLS) moves, either way
  finalReplyFirst  downloads and listings send their final "226" right after the
                 preliminary reply, before the data, and nothing when the data is done

Prints "LISTENING <port>" once it accepts connections. Server log goes to stderr.
"""
import json
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.log import logger
from pyftpdlib.servers import FTPServer


class SmoothThrottledDTPHandler(ThrottledDTPHandler):
    """pyftpdlib's rate without its pauses: its own throttle moves a second's
    worth at once and then stops for up to two seconds, a silence a client
    with a short time-out takes for a stalled connection. This one sleeps
    whenever the channel is more than a tenth of a second ahead of the rate."""

    def _throttle_bandwidth(self, len_chunk, max_speed):
        now = time.monotonic()
        if not self._datacount:
            self._timenext = now  # the start of the transfer
        self._datacount += len_chunk
        ahead = self._timenext + self._datacount / max_speed - now
        if ahead <= 0.1:
            return

        def unsleep():
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(ahead, unsleep, _errback=self.handle_error)


def main():
    config = json.loads(sys.argv[1])
    broken = set(config.get("brokenFiles", []))
    stalled = set(config.get("stallFiles", []))
    delay = float(config.get("listingDelay", 0))
    extra = list(config.get("extraListing", [])) * int(config.get("extraListingRepeat", 1))

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(config["root"], perm="elradfmwMT" if config.get("writable") else "elr")
    user = config.get("user")
    if user:
        authorizer.add_user(user["name"], user["password"], config["root"], perm="elradfmwMT")
    cert = config.get("certFile")
    throttle = int(config.get("throttle", 0))
    if throttle:
        SmoothThrottledDTPHandler.read_limit = throttle
        SmoothThrottledDTPHandler.write_limit = throttle
    final_first = bool(config.get("finalReplyFirst"))
    if cert and throttle:
        # The throttle wraps send and recv, which the TLS handler provides.
        class ThrottledTLSDTPHandler(SmoothThrottledDTPHandler, TLS_DTPHandler):
            pass

        base_dtp = ThrottledTLSDTPHandler
    else:
        base_dtp = TLS_DTPHandler if cert else SmoothThrottledDTPHandler if throttle else DTPHandler
    base_ftp = TLS_FTPHandler if cert else FTPHandler

    class TestDTPHandler(base_dtp):
        def cut(self):
            if self.cmd != "RETR" or self.cmd_channel is None:
                return None
            return self.cmd_channel.cut_mode

        def close_when_done(self):
            # A stalled download keeps its data connection open and silent.
            if self.cut() == "stall":
                return
            base_dtp.close_when_done(self)

        def close(self):
            # The final reply went out before the data: the close adds none.
            if not self._closed and self.cmd_channel is not None and self.cmd_channel.final_sent:
                self.cmd_channel.final_sent = False
                self._resp = None
            base_dtp.close(self)

        def handle_close(self):
            if not self._closed and self.cut() == "broken":
                self.transfer_finished = False
                self._resp = ("426 Connection closed; transfer aborted.", logger.debug)
                self.close()
                return
            base_dtp.handle_close(self)

    class TestFTPHandler(base_ftp):
        dtp_handler = TestDTPHandler
        banner = "Test FTP server ready."
        auth_failed_timeout = 0
        cut_mode = None
        retr_reply = None
        sending = False     # a download or listing is handing its data to the data channel
        final_sent = False  # its final reply has gone out already

        def respond(self, resp, *args, **kwargs):
            preliminary = resp[:4] in ("125 ", "150 ")
            # The download's preliminary reply in the form the client's log expects.
            if self.retr_reply is not None and preliminary:
                resp, self.retr_reply = self.retr_reply, None
            base_ftp.respond(self, resp, *args, **kwargs)
            if final_first and self.sending and preliminary:
                # Sent before push_dtp_data hands the data over, so it leaves first.
                self.final_sent = True
                base_ftp.respond(self, "226 Transfer complete.", *args, **kwargs)

        def push_dtp_data(self, *args, **kwargs):
            self.final_sent = False  # a channel that never connected left it set
            self.sending = True
            try:
                return base_ftp.push_dtp_data(self, *args, **kwargs)
            finally:
                self.sending = False

        def ftp_RETR(self, file):
            name = os.path.basename(file)
            self.cut_mode = "broken" if name in broken else "stall" if name in stalled else None
            try:
                size = os.path.getsize(file)
            except OSError:
                size = None
            if size is not None and os.path.isfile(file):
                self.retr_reply = "150 Opening BINARY mode data connection for %s (%d bytes)." % (name, size)
            if self.cut_mode is None:
                result = base_ftp.ftp_RETR(self, file)
                if result is None:
                    self.retr_reply = None
                return result
            try:
                with open(file, "rb") as f:
                    data = f.read()
            except OSError as err:
                self.retr_reply = None
                self.respond("550 %s." % err.strerror)
                return None
            self.push_dtp_data(data[: len(data) // 2], cmd="RETR")
            return file

        def ftp_NLST(self, path):
            if delay > 0:
                self.ioloop.call_later(delay, self.answer_nlst, path)
                return path
            return self.answer_nlst(path)

        def answer_nlst(self, path):
            if not extra:
                return base_ftp.ftp_NLST(self, path)
            try:
                names = sorted(self.run_as_current_user(self.fs.listdir, path))
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            data = "".join(n + "\r\n" for n in names + extra).encode("utf8", self.unicode_errors)
            self.push_dtp_data(data, cmd="NLST")
            return path

    TestFTPHandler.authorizer = authorizer
    ports = config.get("passivePorts")
    if ports:
        TestFTPHandler.passive_ports = range(int(ports[0]), int(ports[1]) + 1)
    if cert:
        TestFTPHandler.certfile = cert
        TestFTPHandler.keyfile = config.get("keyFile") or None
    server = FTPServer(("127.0.0.1", int(config.get("port", 0))), TestFTPHandler)
    print("LISTENING %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
