#!/usr/bin/env python3
"""A loopback TCP relay that makes a link slower: each byte is delivered a
fixed delay after it was sent, in each direction, and each direction carries
at most a given number of bits per second.

    tcp_relay.py --target PORT [--delay-ms 10] [--mbit 100]

The first line on stdout is the port to connect to; the relay exits when
stdin closes (its parent went away).
"""

import argparse
import asyncio
import os
import socket
import sys
import threading
import time


async def pump(reader, writer, delay, bytes_per_second):
    """Copies one direction: chunks leave no sooner than `delay` after they
    came, and no faster than the bandwidth allows."""
    queue = asyncio.Queue()
    free_at = 0.0

    async def deliver():
        while True:
            item = await queue.get()
            if item is None:
                break
            due, data = item
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except OSError:
            pass

    delivering = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            now = time.monotonic()
            # The link carries the bytes one after the other at its rate.
            free_at = max(free_at, now) + (len(data) / bytes_per_second if bytes_per_second else 0)
            queue.put_nowait((free_at + delay, data))
    finally:
        queue.put_nowait(None)
        await delivering


async def serve(args):
    delay = args.delay_ms / 1000.0
    rate = args.mbit * 1e6 / 8 if args.mbit > 0 else 0

    async def relay(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.target)
        except OSError:
            client_writer.close()
            return
        for writer in (client_writer, server_writer):
            # Each chunk leaves when due, not held back for more.
            writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        await asyncio.gather(pump(client_reader, server_writer, delay, rate),
                             pump(server_reader, client_writer, delay, rate),
                             return_exceptions=True)
        client_writer.close()
        server_writer.close()

    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    sys.stdout.write("%d\n" % server.sockets[0].getsockname()[1])
    sys.stdout.flush()
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description="loopback relay adding latency and a bandwidth cap")
    parser.add_argument("--target", type=int, required=True, help="the port relayed to, on 127.0.0.1")
    parser.add_argument("--delay-ms", type=float, default=0.0, help="one-way delay")
    parser.add_argument("--mbit", type=float, default=0.0, help="bandwidth of each direction; 0: none")
    args = parser.parse_args()

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
