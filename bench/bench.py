"""Per-call times of the module's classes beside their peers, measured in one process."""
import _verodavi


def main():
    print("no Python benchmarks yet")


if __name__ == "__main__":
    main()
