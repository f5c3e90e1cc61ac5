#!/usr/bin/env python3
"""Plays endgames from given positions between Tarrock (with Syzygy tables) and
another UCI engine (without), over UCI, and reports each result.

usage: tools/syzygy-match.py TARROCK TABLES OPPONENT POSITIONS [MOVETIME_MS] [LIMIT]

POSITIONS holds "FEN;WDL;DTZ" lines (as tests/data/syzygy/probes.txt); Tarrock
plays the side to move of each. The driver keeps the referee's books itself:
the fifty-move rule, threefold repetition and bare kings end a game as a draw;
a side without a move is asked of the opponent engine whether it is mated.
"""
import subprocess
import sys


class Engine:
    def __init__(self, command, options):
        self.p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.wait("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("engine ended")
            lines.append(line.strip())
            if line.split() and line.split()[0] == word:
                return lines

    def go(self, fen, moves, movetime):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go movetime {movetime}")
        lines = self.wait("bestmove")
        move = lines[-1].split()[1]
        score = None
        for line in lines:
            if " score " in line:
                w = line.split()
                i = w.index("score")
                score = " ".join(w[i + 1:i + 3])
        return move, score

    def quit(self):
        self.send("quit")
        self.p.wait(timeout=10)


def parse_fen(fen):
    fields = fen.split()
    board = {}
    for r, row in enumerate(fields[0].split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[(f, 7 - r)] = ch
                f += 1
    return board, fields[1]


def square(text):
    return (ord(text[0]) - 97, int(text[1]) - 1)


def play(board, move):
    """Plays a coordinate move on the board; returns whether it zeroes the counter."""
    a, b = square(move[:2]), square(move[2:4])
    piece = board.pop(a)
    zeroing = piece in "Pp" or b in board
    if piece in "Pp" and a[0] != b[0] and b not in board:  # en passant
        board.pop((b[0], a[1]), None)
    if len(move) > 4:
        piece = move[4].upper() if piece.isupper() else move[4].lower()
    board[b] = piece
    return zeroing


def play_game(tarrock, opponent, fen, movetime):
    board, side = parse_fen(fen)
    tarrock_side = side
    moves, fifty = [], 0
    seen = {}
    tb_scores = []
    while True:
        key = (tuple(sorted(board.items())), side)
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3:
            return "draw (repetition)", moves, tb_scores
        if fifty >= 100:
            return "draw (fifty moves)", moves, tb_scores
        if len(board) == 2 or (len(board) == 3 and any(p in "BbNn" for p in board.values())):
            return "draw (material)", moves, tb_scores
        engine = tarrock if side == tarrock_side else opponent
        move, score = engine.go(fen, moves, movetime if engine is opponent else movetime)
        if engine is tarrock and score:
            tb_scores.append(score)
        if move in ("(none)", "0000"):
            _, s = opponent.go(fen, moves, 50)
            mated = s is not None and s.startswith("mate")
            if not mated:
                return "draw (stalemate)", moves, tb_scores
            return ("loss" if side == tarrock_side else "win"), moves, tb_scores
        fifty = 0 if play(board, move) else fifty + 1
        moves.append(move)
        side = "b" if side == "w" else "w"


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    tarrock_bin, tables, opponent_bin, positions = sys.argv[1:5]
    movetime = int(sys.argv[5]) if len(sys.argv) > 5 else 1000
    limit = int(sys.argv[6]) if len(sys.argv) > 6 else 20
    lines = [l.strip() for l in open(positions) if l.strip()][:limit]
    tally = {}
    for n, line in enumerate(lines, 1):
        fen, wdl, dtz = line.split(";")
        tarrock = Engine([tarrock_bin], [("SyzygyPath", tables), ("Own opening book", "false")])
        opponent = Engine([opponent_bin], [])
        result, moves, scores = play_game(tarrock, opponent, fen, movetime)
        tarrock.quit()
        opponent.quit()
        tally[result] = tally.get(result, 0) + 1
        print(f"{n:2d} {fen} wdl {wdl} dtz {dtz}: {result} after {len(moves)} plies; "
              f"first score {scores[0] if scores else '-'}; moves {' '.join(moves)}", flush=True)
    print("results:", ", ".join(f"{k} {v}" for k, v in sorted(tally.items())), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
