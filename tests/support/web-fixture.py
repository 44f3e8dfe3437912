#!/usr/bin/env python3
"""A device's web interface for the web-tab tests: pages, launch files and downloads on 127.0.0.1.

  web-fixture.py [--cert FILE --key FILE] [--user NAME --password WORD --scheme basic|digest]

Prints "PORT <n>" once it listens on an ephemeral port of 127.0.0.1, then serves until killed.
"""
import argparse, hashlib, http.server, os, ssl, sys, threading

PAGES = {
    '/': ('Device home', '<a id="next" href="/second.html">Next</a>'),
    '/second.html': ('Second page', 'second'),
    '/blank.html': ('Opener', '<a id="blank" href="/second.html" target="_blank">New window</a>'
                    '<script>window.onload = () => document.getElementById("blank").click();</script>'),
    '/popup.html': ('Popup opener', '<script>window.onload = () => window.open("/second.html");</script>'),
}
JNLP = b'<?xml version="1.0"?><jnlp spec="1.0+"><application-desc main-class="Console"/></jnlp>\n'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def send_body(self, body, content_type, extra=()):
        self.send_response(200)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def signed_in(self):
        args = self.server.args
        if not args.user:
            return True
        header = self.headers.get('Authorization', '')
        if args.scheme == 'basic':
            import base64
            good = 'Basic ' + base64.b64encode(f'{args.user}:{args.password}'.encode()).decode()
            if header == good:
                return True
            self.send_response(401)
            realm = '' if args.realm == '-' else f' realm="{args.realm}"'
            self.send_header('WWW-Authenticate', 'Basic' + realm)
        else:
            if header.startswith('Digest ') and self.digest_ok(header[7:]):
                return True
            self.send_response(401)
            self.send_header('WWW-Authenticate',
                             f'Digest realm="{args.realm}", nonce="{os.urandom(8).hex()}", qop="auth", algorithm=MD5')
        self.server.failures += 1
        self.send_header('Content-Length', '0')
        self.end_headers()
        return False

    def digest_ok(self, text):
        args = self.server.args
        fields = {}
        for part in text.split(','):
            if '=' in part:
                k, v = part.strip().split('=', 1)
                fields[k] = v.strip('"')
        md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
        ha1 = md5(f'{args.user}:{args.realm}:{args.password}')
        ha2 = md5(f'{self.command}:{fields.get("uri", "")}')
        expected = md5(f'{ha1}:{fields.get("nonce")}:{fields.get("nc")}:{fields.get("cnonce")}:{fields.get("qop")}:{ha2}')
        return fields.get('username') == args.user and fields.get('response') == expected

    def do_GET(self):
        if not self.signed_in():
            return
        path = self.path.split('?', 1)[0]
        if path in PAGES:
            title, body = PAGES[path]
            page = f'<!doctype html><html><head><title>{title}</title></head><body><h1>{title}</h1>{body}</body></html>'
            self.send_body(page.encode(), 'text/html; charset=utf-8')
        elif path.lower().endswith('.jnlp'):
            # Served as plain text: the address alone makes it a launch file.
            self.send_body(JNLP, 'text/plain')
        elif path == '/launch':
            self.send_body(JNLP, 'application/x-java-jnlp-file')
        elif path == '/backup.cfg':
            self.send_body(b'hostname sw1\n', 'application/octet-stream',
                           [('Content-Disposition', 'attachment; filename="backup.cfg"')])
        elif path == '/big':
            size = int(self.path.split('size=', 1)[1]) if 'size=' in self.path else 1 << 20
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Disposition', 'attachment; filename="big.bin"')
            self.send_header('Content-Length', str(size))
            self.end_headers()
            chunk = bytes(1 << 20)
            left = size
            while left > 0:
                n = min(left, len(chunk))
                self.wfile.write(chunk[:n])
                left -= n
        elif path == '/failures':
            self.send_body(str(self.server.failures).encode(), 'text/plain')
        elif path == '/never':
            threading.Event().wait(600)
        else:
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--user')
    parser.add_argument('--password', default='')
    parser.add_argument('--realm', default='Device')
    parser.add_argument('--scheme', default='basic')
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    server.args = args
    server.failures = 0
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f'PORT {server.server_address[1]}', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    sys.exit(main())
