// Named moments in a run that a test can stop the program at, to act at
// that very moment rather than after a guessed time: with XBM2GTB_PAUSE_AT
// naming a checkpoint in its environment, the program stops itself there
// (SIGSTOP), which the test sees through waitpid, and goes on at SIGCONT.
#ifndef XBM2GTB_CHECKPOINT_H
#define XBM2GTB_CHECKPOINT_H

// "file-written": a file's new bytes are complete, beside the old file.
// "file-in": a file is in place.
// "files-made": every temporary file of a set is written, none in place.
// "first-file-in": the first file of a set is in place, the signals held.
void Checkpoint(const char* name);

#endif
