#!/usr/bin/env python3
"""Writes tests/data/chess960.epd: Chess960 positions with their perft counts
as an independent program counts them (Debian's stockfish binary, run with
UCI_Chess960 set; only its "go perft" and "d" output is read).

    tools/make-chess960-perft.py [STOCKFISH] > tests/data/chess960.epd

The positions: 110 start positions by their Scharnagl numbers (518, the
standard arrangement, among them), written alternately as X-FEN (KQkq) and
Shredder-FEN (file letters); positions reached from some of them by random
legal moves that favour castling and king and rook moves, so that castling
has happened or rights are partly lost (rights written as X-FEN where KQkq
names the rook, else as file letters); and hand-made edge cases of castling.
Each line is "FEN ;D1 n ;D2 n ... ;D5 n"; the start positions and edge cases
get depths 1-5, the later positions depths 1-5 while depth 5 stays under
MAX_D5 nodes (else 1-4).
"""
import random
import subprocess
import sys

STOCKFISH = sys.argv[1] if len(sys.argv) > 1 else "/usr/games/stockfish"
MAX_D5 = 60_000_000


class Engine:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def perft(self, fen, depth, moves=()):
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))
        self.send("go perft %d" % depth)
        lines = self.wait("Nodes searched:")
        divide = [l.split(":")[0] for l in lines if ":" in l and not l.startswith("Nodes") and len(l.split(":")[0]) in (4, 5)]
        return int(lines[-1].split(":")[1]), divide

    def fen(self, fen, moves):
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        for line in self.wait("Checkers:"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no Fen line")


def start_rank(n):
    """Back rank of Chess960 start position number n (Scharnagl numbering)."""
    rank = [None] * 8
    n, b1 = divmod(n, 4)
    rank[2 * b1 + 1] = "B"
    n, b2 = divmod(n, 4)
    rank[2 * b2] = "B"
    n, q = divmod(n, 6)
    free = [i for i in range(8) if rank[i] is None]
    rank[free[q]] = "Q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    free = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[free[k]] = "N"
    free = [i for i in range(8) if rank[i] is None]
    for square, piece in zip(free, "RKR"):
        rank[square] = piece
    return "".join(rank)


def start_fen(n, shredder):
    back = start_rank(n)
    if shredder:
        files = [chr(ord("A") + i) for i, p in enumerate(back) if p == "R"]
        rights = files[1] + files[0] + files[1].lower() + files[0].lower()
    else:
        rights = "KQkq"
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (back.lower(), back, rights)


def board_of(fen):
    rows = fen.split()[0].split("/")
    board = {}
    for r, row in enumerate(rows):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                board[chr(ord("a") + f) + str(8 - r)] = c
                f += 1
    return board


def x_fen(fen):
    """Stockfish's file-letter rights as X-FEN: KQkq where the right's rook is
    the outermost on its side, the file letter otherwise."""
    parts = fen.split()
    board = board_of(fen)
    out = ""
    for letter in parts[2]:
        if letter == "-":
            return fen
        white = letter.isupper()
        rank = "1" if white else "8"
        king = next(f for f in "abcdefgh" if board.get(f + rank) == ("K" if white else "k"))
        rook_file = letter.lower()
        side = "abcdefgh"[::-1] if rook_file > king else "abcdefgh"
        outer = next(f for f in side if board.get(f + rank) == ("R" if white else "r"))
        if outer == rook_file:
            symbol = "K" if rook_file > king else "Q"
            out += symbol if white else symbol.lower()
        else:
            out += letter
    parts[2] = out
    return " ".join(parts)


def counts(engine, fen, max_depth=5):
    found = []
    for d in range(1, max_depth + 1):
        n, _ = engine.perft(fen, d)
        found.append(n)
    return found


def line(fen, found):
    four = " ".join(fen.split()[:4])
    return four + " " + "".join(";D%d %d " % (i + 1, n) for i, n in enumerate(found)).rstrip()


def is_castle(board, move, white):
    king = "K" if white else "k"
    rook = "R" if white else "r"
    return board.get(move[:2]) == king and board.get(move[2:4]) == rook


def walk(engine, fen, rng, plies):
    """Random legal moves from fen, castling taken whenever offered half the
    time, king and rook moves favoured. Returns the FEN reached."""
    moves = []
    for _ in range(plies):
        current = engine.fen(fen, moves)
        _, legal = engine.perft(fen, 1, moves)
        if not legal:
            break
        board = board_of(current)
        white = current.split()[1] == "w"
        castles = [m for m in legal if is_castle(board, m, white)]
        heavy = [m for m in legal if board.get(m[:2], "").lower() in ("k", "r")]
        if castles and rng.random() < 0.5:
            moves.append(rng.choice(castles))
        elif heavy and rng.random() < 0.35:
            moves.append(rng.choice(heavy))
        else:
            moves.append(rng.choice(legal))
    return engine.fen(fen, moves)


# Hand-made castling cases (X-FEN or Shredder-FEN as written).
EDGE_CASES = [
    # The king does not move (on g1), only the rook does; and for black.
    "1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1",
    # The rook does not move (on d1 for the long side, f1 for the short).
    "3rk3/8/8/8/8/8/8/3RK3 w Dd - 0 1",
    "4kr2/8/8/8/8/8/8/4KR2 w Ff - 0 1",
    # King and rook swap places: short (f1/g1) and long (d1/c1).
    "2rk4/8/8/8/8/8/8/5KR1 w Gc - 0 1",
    "2rk4/8/8/8/8/8/8/2RK4 w Cc - 0 1",
    # The rook goes beyond the king's destination: king b1, rook a1.
    "rk6/8/8/8/8/8/8/RK6 w Qq - 0 1",
    "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1",
    # Castling through attacked squares: the king's path from b1 to g1 is
    # attacked on e1 (rook e8), but not its start or end.
    "4r1k1/8/8/8/8/8/8/1K5R w K - 0 1",
    # The destination attacked once the rook has moved away from it: queen
    # on a1 behind the rook on b1 (long castling from d1 lands on c1).
    "4k3/8/8/8/8/8/8/qR1K4 w Q - 0 1",
    # A rook on the b-file with a blocker: a man on a1 outside the path
    # does not matter, one on d1 does.
    "1r2k3/8/8/8/8/8/8/NR2K3 w Bb - 0 1",
    "1r1nk3/8/8/8/8/8/8/1R1NK3 w Bb - 0 1",
    # A rook on the b-file and the king on c1: only the rook moves (to d1).
    "1rk5/8/8/8/8/8/8/NRK4N w Bb - 0 1",
    # Two rooks on one side: the castling rook is the inner one (file letter).
    "4k3/8/8/8/8/8/8/4KRR1 w F - 0 1",
    "4k3/8/8/8/8/8/8/4KRR1 w G - 0 1",
    "4k3/8/8/8/8/8/8/4K1RR w G - 0 1",
    # Castling gives check; castling while in check is not allowed.
    "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
    "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1",
    # A man of the other side on the path.
    "4k3/8/8/8/8/8/8/R1n1K1bR w KQ - 0 1",
    # Black to move in a shuffled position with rights for both sides.
    "qrkrbbnn/pppppppp/8/8/8/8/PPPPPPPP/QRKRBBNN b DBdb - 0 1",
]


def main():
    engine = Engine(STOCKFISH)
    rng = random.Random(960)
    numbers = [518] + [(i * 97 + 13) % 960 for i in range(120)]
    chosen = []
    for n in numbers:
        if n not in chosen:
            chosen.append(n)
        if len(chosen) == 110:
            break
    print("# Chess960 perft suite, counts by Debian's stockfish (go perft, UCI_Chess960 true).")
    print("# Made by tools/make-chess960-perft.py, see README.md.")
    print("# Start positions by Scharnagl number, X-FEN and Shredder-FEN in turn.")
    for i, n in enumerate(chosen):
        fen = start_fen(n, i % 2 == 1)
        print(line(fen, counts(engine, fen)), flush=True)
    print("# Positions after random moves: castled, rights partly lost.")
    for i, n in enumerate(chosen[:40]):
        fen = walk(engine, start_fen(n, True), rng, rng.randrange(4, 24))
        if i % 2 == 0:
            fen = x_fen(fen)
        found = counts(engine, fen, 4)
        n5, _ = engine.perft(fen, 5) if found[-1] * 40 < MAX_D5 else (None, None)
        if n5 is not None and n5 <= MAX_D5:
            found.append(n5)
        print(line(fen, found), flush=True)
    print("# Edge cases of castling.")
    for fen in EDGE_CASES:
        print(line(fen, counts(engine, fen)), flush=True)
    engine.send("quit")


if __name__ == "__main__":
    main()
