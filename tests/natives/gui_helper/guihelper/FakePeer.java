package guihelper;

/** A peer whose handle method is bound by the test, and one whose handle method throws. */
public class FakePeer {
    native long nativeHandle();

    long throwingHandle() {
        throw new IllegalStateException("no handle");
    }
}
