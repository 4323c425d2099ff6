# A parent written apart from the transport: it invites every joining node on 127.0.0.1 and
# answers its requests as the scenario says. Prints its port, then serves until nothing has
# come for QUIET seconds (or LIMIT seconds in all).
# Usage: python3 scripted_parent.py SCENARIO QUIET LIMIT
import socket, struct, sys, time

JOIN_PROBE, JOIN_INVITE, REQUEST, ACCEPT, REJECT = 8, 4, 9, 11, 12
PIECE = 512

def endpoint(address):
    host, port = address
    return struct.pack('<H', 2) + struct.pack('>H', port) + socket.inet_aton(host) + bytes(20)

def pieces(total):
    count = max(1, (total + PIECE - 1) // PIECE)
    return [(k * PIECE, min(k * PIECE + PIECE, total), k, count) for k in range(count)]

# Every answer carries the secret of the attempt it answers (read from the request); an acceptance
# also the secret of the link it makes.
LINK_SECRET = 0x5C21E7ED
def accept_piece(token, secret, address, value, message, piece, total):
    offset, end, index, count = piece
    return (struct.pack('<BBxxI', ACCEPT, 0, token) + endpoint(address) +
            struct.pack('<IHHHBBQQ', value, offset, end, total, index, count, secret, LINK_SECRET) + message[offset:end])

def reject_piece(secret, value, message, piece, total):
    offset, end, index, count = piece
    return (struct.pack('<BxxxI', REJECT, value) + struct.pack('<HHHBBQ', offset, end, total, index, count, secret) +
            message[offset:end])

def accept(token, secret, address, value, message):
    return [accept_piece(token, secret, address, value, message, p, len(message)) for p in pieces(len(message))]

def reject(secret, value, message):
    return [reject_piece(secret, value, message, p, len(message)) for p in pieces(len(message))]

# What the parent sends first, once, on the first request; then the honest answer every half second.
def stray(scenario, token, secret, address):
    if scenario == 'other-token':
        return accept(token ^ 0x5A5A5A5A, secret, address, 99, b'stranger\0')
    if scenario == 'stray-accept':
        return [accept_piece(token, secret, address, 7, b'x' * 600, pieces(600)[0], 600)]
    if scenario == 'stray-reject':
        return [reject_piece(secret, 5, b'x' * 600, pieces(600)[0], 600)]
    raise SystemExit('unknown scenario ' + scenario)

def honest(scenario, token, secret, address):
    if scenario == 'stray-reject':
        return reject(secret, 5, b'full\0')
    return accept(token, secret, address, 7, b'welcome\0')

def main():
    scenario, quiet, limit = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(('127.0.0.1', 0))
    print(sock.getsockname()[1], flush=True)
    started = time.monotonic()
    last_heard = None
    answered = {}
    sock.settimeout(0.05)
    while time.monotonic() - started < limit:
        if last_heard is not None and time.monotonic() - last_heard > quiet:
            break
        try:
            data, address = sock.recvfrom(65536)
        except socket.timeout:
            continue
        last_heard = time.monotonic()
        if data[0] == JOIN_PROBE and len(data) == 44:
            # An invitation carries the secret of the attempt it invites.
            sock.sendto(bytes([JOIN_INVITE]) + data[24:32], address)
        elif data[0] == REQUEST and len(data) >= 64:
            token = struct.unpack_from('<I', data, 20)[0]
            secret = struct.unpack_from('<Q', data, 36)[0]
            now = time.monotonic()
            if address not in answered:
                for datagram in stray(scenario, token, secret, address):
                    sock.sendto(datagram, address)
                answered[address] = now
            elif now - answered[address] >= 0.5:
                for datagram in honest(scenario, token, secret, address):
                    sock.sendto(datagram, address)
                answered[address] = now

main()
