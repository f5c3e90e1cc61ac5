// Reading and writing a FEN or EPD line: the four position fields
// (placement, side to move, castling rights, en-passant square) and the two
// move counters of FEN (halfmove clock, move number), which the reader takes
// when they are there (0 and 1 otherwise). EPD operations after the fourth
// field are ignored.
#pragma once

#include <cstdio>
#include <string>

#include "board/position.h"

namespace tarrock {

// Sets the Position from the text. Writes the current tops of the undo stacks
// without moving them. Malformed text prints a message and still leaves a
// consistent Position. Returns false when the text was rejected.
// Castling rights given as rook files (Shredder-FEN, X-FEN) make a Chess960
// position, as does Chess960 in force; with detect960 so do KQkq rights
// whose king or rook stands off its standard square (for tools that are
// given positions of either kind). Otherwise KQkq read as in standard chess.
bool setupFromFen(Position& pos, const char* text, bool detect960 = false);

// Drops castling rights whose king or rook is not on its home square.
void removeUnsupportedRights(Position& pos);

// The rook a castling right asks for: none, the outermost rook of the
// colour on that side of its king (the letters KQkq), or a square.
constexpr int NoCastleRook = -1, OutermostRook = 64;
// Sets the rights (index 0..3 for the bits 1, 2, 4, 8) and the castling data
// from the rooks asked for; a right whose king is not on its first rank or
// whose rook is missing is dropped. The position follows the Chess960 rules
// when Chess960 is in force, or when a right is left and the rights came as
// file letters or (with detect960) a king or rook of a right stands off its
// standard square;
// otherwise the standard rules hold and only corner rooks with the king on
// its e-file square keep their rights.
void setCastling(Position& pos, const int asked[4], bool fileLetters, bool detect960);

// After the board, side, rights and en-passant square were set by hand:
// drops unsupported rights (the bits name the outermost rooks) and makes
// every derived field and both keys agree.
void finishSetup(Position& pos);
// The derived fields and both keys from the board, side, rights and
// en-passant square.
void finishDerived(Position& pos);

// The six fields, each followed by one blank, no newline.
std::string fenString(const Position& pos);
void writeFen(FILE* stream, const Position& pos);

extern const char* const squareNames[64];

}  // namespace tarrock
